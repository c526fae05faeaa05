#include "assets/png.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/file_safety.hpp"
#include "png_reader.hpp"

namespace {
std::string output_path(const std::string& name) { return std::string(QV_TEST_OUTPUT_DIR) + "/" + name; }
}  // namespace

TEST(Png, WritesRgbaRowsFromTheTop) {
  // 3 x 2 with distinct pixels and alphas, so a flipped, swapped or premultiplied write shows.
  std::vector<uint8_t> pixels;
  for (uint8_t i = 0; i < 6; ++i) pixels.insert(pixels.end(), {uint8_t(10 * i), uint8_t(200 - i), uint8_t(i), uint8_t(40 * i + 5)});
  const std::string path = output_path("png_rows.png");
  ASSERT_TRUE(assets::png::write(path, 3, 2, pixels));
  auto image = test_png::read(path);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->width, 3u);
  EXPECT_EQ(image->height, 2u);
  EXPECT_EQ(image->rgba, pixels);
}

// The tools write where the command line says, folder and file names in UTF-8; on Windows
// they are opened by their UTF-16 names. The same bytes as under a plain name.
TEST(Png, WritesToTheNonAsciiNameItIsGiven) {
  using base::file_safety::utf8_path;
  const std::vector<uint8_t> pixels = {9, 8, 7, 255, 1, 2, 3, 128};
  const std::string folder = output_path("png_Játékok");
  std::filesystem::remove_all(utf8_path(folder));
  ASSERT_TRUE(std::filesystem::create_directory(utf8_path(folder)));
  ASSERT_TRUE(assets::png::write(folder + "/plain.png", 2, 1, pixels));
  ASSERT_TRUE(assets::png::write(folder + "/kép.png", 2, 1, pixels));
  const auto bytes = base::file_safety::read_file(utf8_path(folder + "/kép.png"));
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(bytes, base::file_safety::read_file(utf8_path(folder + "/plain.png")));
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(utf8_path(folder))) files += entry.is_regular_file();
  EXPECT_EQ(files, 2);  // and no third one under a garbled name
}

TEST(Png, FailuresLeaveNoFile) {
  std::vector<uint8_t> one_pixel = {1, 2, 3, 4};
  const std::string missing = output_path("no-such-folder/out.png");
  EXPECT_FALSE(assets::png::write(missing, 1, 1, one_pixel));
  EXPECT_FALSE(std::filesystem::exists(missing));

  // Wider than the encoder accepts: the file is opened, then the header is refused.
  const std::string too_wide = output_path("png_too_wide.png");
  std::vector<uint8_t> row(size_t{2000000} * 4, 255);
  EXPECT_FALSE(assets::png::write(too_wide, 2000000, 1, row));
  EXPECT_FALSE(std::filesystem::exists(too_wide));

  EXPECT_FALSE(assets::png::write(output_path("png_empty.png"), 0, 0, {}));
  EXPECT_FALSE(std::filesystem::exists(output_path("png_empty.png")));
}

TEST(PngDeathTest, PixelCountMustMatchTheSize) {
  std::vector<uint8_t> short_buffer(15);
  EXPECT_DEATH(assets::png::write(output_path("png_short.png"), 2, 2, short_buffer), "PNG pixels do not match");
}
