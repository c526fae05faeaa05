// The --screenshot tool: the focus and camera rules, and whole frames of the home area
// rendered on the headless GPU, written and read back as PNG files.
#include "screenshot/scene_render.hpp"

#include "screenshot/scene_camera.hpp"
#include "screenshot/scenes.hpp"
#include "voxel/world.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "../assets/png_reader.hpp"
#include "voxel/worldgen.hpp"

namespace {

using voxel::structures::Settlement;

// Encodes a linear colour value as the sRGB byte stored in the picture: a straight line near
// black, a power curve above it. For 0.32 the curve gives about 0.601, and times 255 that rounds
// to 153.
int srgb_byte(double linear) {
  const double c = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
  return static_cast<int>(std::lround(std::clamp(c, 0.0, 1.0) * 255.0));
}

TEST(Screenshot, NearestSettlementByChebyshevDistanceFirstOnTies) {
  struct Case {
    const char* what;
    std::vector<Settlement> list;
    std::optional<Settlement> nearest;
  } cases[] = {
      {"empty", {}, std::nullopt},
      {"tie keeps the first", {{300, -10, 100}, {-300, 200, 110}}, Settlement{300, -10, 100}},
      {"strictly nearer replaces", {{500, 0, 100}, {0, -499, 101}}, Settlement{0, -499, 101}},
      {"the larger axis counts", {{100, 400, 100}, {-350, 350, 102}}, Settlement{-350, 350, 102}},
  };
  // The distance is the larger of |x| and |z| from the origin. In the last case (100, 400) counts
  // 400 and (-350, 350) counts 350, so the second wins although it is farther away in a straight
  // line. The tie at 300 shows that an equal distance does not replace the first.
  for (const auto& c : cases) EXPECT_EQ(screenshot::nearest_settlement(c.list), c.nearest) << c.what;
}

TEST(Screenshot, FocusAndCameraOfTheDefaultView) {
  for (const char* name : {"none", "", "Village", "village ", "nonsense"}) {
    const screenshot::Focus focus = screenshot::choose_focus(name);
    // An unknown or misspelt name is no error: it gets the home area around chunk (0, 0), with no
    // settlement.
    EXPECT_EQ(focus.chunk, (voxel::chunk::ChunkPos{0, 0})) << name;
    EXPECT_EQ(focus.reach, 6) << name;
    EXPECT_FALSE(focus.settlement) << name;
  }
  const int32_t g = screenshot::home_ground();
  // The ground is the surface height at (8, 8), held between 97 and 232.
  EXPECT_EQ(g, std::clamp(voxel::worldgen::surface_height(voxel::worldgen::TITLE_SEED, 8, 8), 97, 232));
  // A world with no columns is enough, as the default view depends on the ground height alone.
  const voxel::world::World empty(voxel::worldgen::TITLE_SEED);
  const screenshot::Camera camera =
      screenshot::scene_camera::camera_for(screenshot::scenes::find("none"), {}, empty, g);
  const float gf = static_cast<float>(g);
  EXPECT_EQ(camera.eye, (std::array<float, 3>{17, gf + 6.5f, 15}));
  EXPECT_EQ(camera.target, (std::array<float, 3>{7, gf + 1.5f, 3.5f}));
}

TEST(Screenshot, SettlementScenesFocusOnTheNearestOne) {
  const screenshot::Focus village = screenshot::choose_focus("village");
  ASSERT_TRUE(village.settlement);
  EXPECT_EQ(village.reach, 6);
  EXPECT_EQ(village.settlement, screenshot::nearest_settlement(voxel::structures::villages_near(voxel::worldgen::TITLE_SEED, 2500)));
  // The shift rounds down for negative coordinates too: -500 >> 4 is -32, where dividing by 16
  // would give -31, the wrong chunk.
  EXPECT_EQ(village.chunk, (voxel::chunk::ChunkPos{village.settlement->x >> 4, village.settlement->z >> 4}));
  for (const char* name : {"city", "blacksmith"}) {
    const screenshot::Focus city = screenshot::choose_focus(name);
    ASSERT_TRUE(city.settlement) << name;
    // City scenes load two more chunks in each direction than the village does.
    EXPECT_EQ(city.reach, 8) << name;
    EXPECT_EQ(city.chunk, (voxel::chunk::ChunkPos{city.settlement->x >> 4, city.settlement->z >> 4})) << name;
  }
}

struct FrameStats {
  int sky_pixels = 0;
  size_t colours = 0;
  double lower_half_mean = 0;  // mean red+green+blue over the lower half
};

FrameStats stats(const std::vector<uint8_t>& rgba, const std::array<int, 3>& sky) {
  FrameStats s;
  std::set<uint32_t> colours;
  double sum = 0;
  for (uint32_t y = 0; y < screenshot::FRAME_HEIGHT; ++y) {
    for (uint32_t x = 0; x < screenshot::FRAME_WIDTH; ++x) {
      const uint8_t* p = &rgba[(size_t{y} * screenshot::FRAME_WIDTH + x) * 4];
      // Each channel may differ by 1 to allow for rounding on the GPU; the comparison adds 1 or 0
      // to the count.
      s.sky_pixels += std::abs(p[0] - sky[0]) <= 1 && std::abs(p[1] - sky[1]) <= 1 && std::abs(p[2] - sky[2]) <= 1;
      // Red, green and blue are packed into 24 bits, so a difference in alpha alone does not count
      // as another colour.
      colours.insert(uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
      if (y >= screenshot::FRAME_HEIGHT / 2) sum += p[0] + p[1] + p[2];
    }
  }
  s.colours = colours.size();
  // The divisor is half the frame's pixels. The three channels are summed, so the mean lies
  // between 0 and 765.
  s.lower_half_mean = sum / (screenshot::FRAME_WIDTH * screenshot::FRAME_HEIGHT / 2.0);
  return s;
}

TEST(Screenshot, RunWritesTheHomeAreaInDaylight) {
  const std::string path = std::string(QV_TEST_OUTPUT_DIR) + "/screenshot_day.png";
  // Capturing starts before the run, because the printed line is part of what is checked.
  testing::internal::CaptureStdout();
  screenshot::run(path, 1.0f, "none");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "screenshot saved: " + path + "\n");

  const std::optional<test_png::Image> image = test_png::read(path);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width, 1280u);
  ASSERT_EQ(image->height, 720u);
  const std::array<int, 3> sky = {srgb_byte(0.32), srgb_byte(0.63), srgb_byte(0.92)};
  const uint8_t* corner = image->pixel(0, 0);
  EXPECT_NEAR(corner[0], sky[0], 1);
  EXPECT_NEAR(corner[1], sky[1], 1);
  EXPECT_NEAR(corner[2], sky[2], 1);
  EXPECT_EQ(corner[3], 255);
  // The camera looks down at the home: sky along the top, ground across the bottom row,
  // and a textured world, not a handful of flat colours.
  const FrameStats s = stats(image->rgba, sky);
  // At least 50 full rows' worth of sky, but less than half the frame.
  EXPECT_GT(s.sky_pixels, 1280 * 50);
  EXPECT_LT(s.sky_pixels, 1280 * 720 / 2);
  EXPECT_GT(s.colours, 5000u);
  // Every 64th pixel of the last row, 20 samples in all.
  for (uint32_t x = 0; x < 1280; x += 64) {
    const uint8_t* p = image->pixel(x, 719);
    EXPECT_FALSE(std::abs(p[0] - sky[0]) <= 1 && std::abs(p[2] - sky[2]) <= 1) << "sky at the bottom, x " << x;
    EXPECT_EQ(p[3], 255) << "x " << x;
  }

  // At night the clear is the night blue and the same world comes out darker.
  const std::vector<uint8_t> night = screenshot::render_scene(0.0f, "none");
  ASSERT_EQ(night.size(), size_t{1280} * 720 * 4);
  // The first three bytes are the top left pixel, which shows nothing but the clear colour.
  EXPECT_NEAR(night[0], srgb_byte(0.1), 1);
  EXPECT_NEAR(night[1], srgb_byte(0.16), 1);
  EXPECT_NEAR(night[2], srgb_byte(0.34), 1);
  // The lower half is compared because it is mostly ground, where the darkening of the world shows
  // rather than that of the sky.
  EXPECT_LT(stats(night, {srgb_byte(0.1), srgb_byte(0.16), srgb_byte(0.34)}).lower_half_mean, 0.5 * s.lower_half_mean);
}

TEST(ScreenshotDeathTest, UnwritableFileEndsWithSavePng) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The folder does not exist and the tool does not create it, so writing the file fails after the
  // frame has been rendered.
  const std::string path = std::string(QV_TEST_OUTPUT_DIR) + "/no such folder/shot.png";
  EXPECT_EXIT(screenshot::run(path, 1.0f, "none"), testing::ExitedWithCode(1), "^save png\n$");
}

}  // namespace
