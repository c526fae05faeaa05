#include "assets/png.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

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
