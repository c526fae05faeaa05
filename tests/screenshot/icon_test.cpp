/*
 * Checks the icon from its source pixels to the saved PNG. The 16x16 RGBA picture is tested
 * directly first, then serves as the reference for files that are written by icon, read back
 * through test_png and compared pixel by pixel. Success is also judged by the exact line on
 * standard output, failure by the exit code and standard error.
 */
#include "screenshot/icon.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "../assets/png_reader.hpp"

namespace {

std::string output_path(const std::string& name) { return std::string(QV_TEST_OUTPUT_DIR) + "/" + name; }

// Writes the icon and returns what it printed on standard output.
std::string run_icon(const std::string& path, uint32_t size) {
  testing::internal::CaptureStdout();
  screenshot::icon(path, size);
  return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(Icon, SideRoundsDownToWholeBlocks) {
  // The side is the largest multiple of 16 that fits, but at least 16: 1000 gives 62 * 16 = 992,
  // and 0 still gives 16. The last case is the largest uint32_t, where rounding up would overflow.
  struct Case { uint32_t size, side; } cases[] = {
      {0, 16}, {1, 16}, {15, 16}, {16, 16}, {31, 16}, {32, 32}, {1000, 992}, {1024, 1024},
      {4294967295u, 4294967280u}};
  for (auto c : cases) EXPECT_EQ(screenshot::icon_side(c.size), c.side) << c.size;
}

TEST(Icon, PictureKeepsItsLandmarks) {
  const auto picture = screenshot::icon_picture();
  ASSERT_EQ(picture.size(), 16u * 16u * 4u);
  // Pixels are row by row, four bytes each, so (9, 10) starts at byte (10 * 16 + 9) * 4 = 676.
  auto at = [&](int x, int y) {
    const uint8_t* p = picture.data() + (y * 16 + x) * 4;
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  const std::array<int, 4> sky{116, 178, 235, 255}, grass{96, 180, 76, 255};
  for (int x = 0; x < 16; ++x) {
    EXPECT_EQ(at(x, 0), sky);
    EXPECT_EQ(at(x, 15), grass);
  }
  EXPECT_EQ(at(3, 3), (std::array<int, 4>{255, 214, 64, 255}));  // sun
  EXPECT_EQ(at(8, 3), (std::array<int, 4>{225, 60, 50, 255}));   // flag
  EXPECT_EQ(at(9, 10), (std::array<int, 4>{96, 66, 34, 255}));   // door
  EXPECT_EQ(at(5, 6), (std::array<int, 4>{126, 89, 45, 255}));   // roof
}

TEST(Icon, SmallSizesWriteThePictureItself) {
  const auto picture = screenshot::icon_picture();
  for (uint32_t size : {15u, 16u, 31u}) {
    const std::string path = output_path("icon_" + std::to_string(size) + ".png");
    EXPECT_EQ(run_icon(path, size), "icon saved: " + path + " (16x16)\n");
    auto image = test_png::read(path);
    ASSERT_TRUE(image.has_value()) << size;
    EXPECT_EQ(image->width, 16u);
    EXPECT_EQ(image->height, 16u);
    EXPECT_EQ(image->rgba, picture) << size;
  }
}

TEST(Icon, LargerSizesEnlargeEveryPixelToABlock) {
  const auto picture = screenshot::icon_picture();
  struct Case { uint32_t size, side; } cases[] = {{32, 32}, {1000, 992}};
  for (auto c : cases) {
    const std::string path = output_path("icon_" + std::to_string(c.size) + ".png");
    EXPECT_EQ(run_icon(path, c.size), "icon saved: " + path + " (" + std::to_string(c.side) + "x" +
                                          std::to_string(c.side) + ")\n");
    auto image = test_png::read(path);
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->width, c.side);
    ASSERT_EQ(image->height, c.side);
    // At side 992 the scale is 62, so output pixel (100, 61) must equal picture pixel (1, 0).
    const uint32_t scale = c.side / 16;
    for (uint32_t y = 0; y < c.side; ++y) {
      for (uint32_t x = 0; x < c.side; ++x) {
        const uint8_t* expected = picture.data() + ((y / scale) * 16 + x / scale) * 4;
        ASSERT_TRUE(std::equal(expected, expected + 4, image->pixel(x, y))) << c.size << ": " << x << "," << y;
      }
    }
  }
}

TEST(IconDeathTest, UnwritablePathEndsWithSaveIcon) {
  const std::string path = output_path("no-such-folder/icon.png");
  const std::string printed = output_path("icon_failure_stdout.txt");
  // A file left by an earlier run would satisfy the existence check below even if the child never
  // opened it.
  std::filesystem::remove(printed);
  // The statement runs in a child process, so redirecting stdout there leaves this process's own
  // output alone.
  EXPECT_EXIT(
      {
        std::freopen(printed.c_str(), "w", stdout);
        screenshot::icon(path, 64);
      },
      testing::ExitedWithCode(1), "^save icon\n$");
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_TRUE(std::filesystem::exists(printed));
  EXPECT_EQ(std::filesystem::file_size(printed), 0u);
}
