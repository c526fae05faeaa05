/*
 * Checks the packed colour helpers and the 256 x 256 atlas of 16 x 16 tiles that the painters draw
 * into. Colour arithmetic is compared with worked values, while the atlas tests write through tile
 * or pixel coordinates and read back by another route. The speckle test replays the random
 * generator beside the atlas, so it fixes the order of draws as well as the colours. Each atlas
 * test starts from its own blank atlas.
 */
#include "assets/atlas.hpp"
#include "voxel/rng.hpp"

#include <gtest/gtest.h>

#include <set>

using namespace assets;

TEST(Colour, WordsAndScaling) {
  EXPECT_EQ(rgb(0x112233), 0xFF332211u);  // little-endian R, G, B, A bytes
  EXPECT_EQ(rgba(0xEBF5FA, 140), 0x8CFAF5EBu);
  // The last case mixes truncation and clamping: 214 * 1.15 = 246.1 gives 0xF6, and 226 * 1.15 =
  // 259.9 stops at 0xFF.
  struct Case { uint32_t colour; float factor; uint32_t expected; } cases[] = {
      {rgba(0x102030, 77), 2.0f, rgba(0x204060, 77)},    // alpha kept
      {rgb(0xC8FA0A), 1.5f, rgb(0xFFFF0F)},             // clamped at 255
      {rgb(0x0B0B0B), 0.5f, rgb(0x050505)},             // truncated
      {rgb(0x808080), -1.0f, rgb(0x000000)},            // clamped at 0
      {rgb(0xD6DCE2), 1.15f, rgb(0xF6FDFF)},
  };
  for (auto c : cases) EXPECT_EQ(scale_rgb(c.colour, c.factor), c.expected) << std::hex << c.colour;
  EXPECT_EQ(rounded_channel(121.5f), 122);
  EXPECT_EQ(rounded_channel(300.0f), 255);
  EXPECT_EQ(channel(254.99f), 254);
}

TEST(Atlas, StartsTransparentAndAddressesTilesRowByRow) {
  Atlas atlas;
  ASSERT_EQ(atlas.pixels.size(), 262144u);
  for (uint8_t b : atlas.pixels) ASSERT_EQ(b, 0);
  // Four different bytes expose a swapped channel order: red, the low byte, must come first in
  // memory and alpha last.
  atlas.set_at(0x3A, 2, 5, 0x04030201u);  // tile 58: column 10, row 3
  const size_t offset = ((16 * 3 + 5) * 256 + 16 * 10 + 2) * 4;
  EXPECT_EQ(atlas.pixels[offset], 1);
  EXPECT_EQ(atlas.pixels[offset + 3], 4);
  EXPECT_EQ(atlas.get(16 * 10 + 2, 16 * 3 + 5), 0x04030201u);

  atlas.fill(7, rgb(0x123456));
  atlas.copy_tile(7, 255);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) ASSERT_EQ(atlas.get_at(255, x, y), rgb(0x123456));
  }
  EXPECT_EQ(atlas.get(255, 255), rgb(0x123456));
  EXPECT_EQ(atlas.get_at(254, 15, 15), 0u);  // the neighbour is untouched
}

TEST(AtlasDeathTest, WritesOutsideAbort) {
  Atlas atlas;
  EXPECT_DEATH(atlas.set(256, 0, 1), "atlas pixel out of range");
  EXPECT_DEATH(atlas.set(0, -1, 1), "atlas pixel out of range");
  EXPECT_DEATH(atlas.get(0, 256), "atlas pixel out of range");
  // Column 16 of tile 5 is still a valid atlas pixel, in tile 6, so only a separate tile check can
  // stop this write.
  EXPECT_DEATH(atlas.set_at(5, 16, 0, 1), "tile pixel out of range");
  EXPECT_DEATH(atlas.set_at(255, 0, 16, 1), "tile pixel out of range");
  EXPECT_DEATH(atlas.speckle(4, 1, std::span<const uint32_t>{}, 0.5f), "at least one palette colour");
}

// With p = 0 every pixel draws exactly two numbers (the choice and the brightness) and
// keeps the base colour; with p = 1 and one entry, three draws and always that entry.
TEST(Atlas, SpeckleDrawCounts) {
  Atlas atlas;
  const uint32_t base = rgba(0x806040, 200);
  atlas.speckle(9, base, {rgb(0xFFFFFF), rgb(0x000000)}, 0.0f);
  // The generator is seeded with the tile number plus 7. Pixels are visited row by row, so one
  // extra or missing draw shifts every later brightness.
  auto rng = voxel::rng::Rng::seeded(9 + 7);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      rng.next_f32();
      ASSERT_EQ(atlas.get_at(9, x, y), scale_rgb(base, 0.92f + 0.16f * rng.next_f32())) << x << "," << y;
    }
  }
  atlas.speckle(10, base, {rgb(0x3060A0)}, 1.0f);
  rng = voxel::rng::Rng::seeded(10 + 7);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      rng.next_f32();
      // With one entry the pick cannot change the colour, but its draw must still be consumed
      // before the brightness.
      rng.next_u32();
      ASSERT_EQ(atlas.get_at(10, x, y), scale_rgb(rgb(0x3060A0), 0.92f + 0.16f * rng.next_f32()));
    }
  }
}

TEST(Atlas, TintAndOreCopyTheirBase) {
  Atlas atlas;
  atlas.fill(3, rgba(0x646464, 90));
  // The source is not passed: the expected colour comes from tile 3, where 100 becomes 150, 50 and
  // 300, the last clamped to 255.
  atlas.tint_from(20, {1.5f, 0.5f, 3.0f});
  EXPECT_EQ(atlas.get_at(20, 7, 7), rgb(0x9632FF));  // scaled, clamped, opaque

  const uint32_t ore = rgb(0x202230);
  const uint32_t highlight = rgb(0x797A80);  // round(0.6 c + 102), blue round(0.6 c + 99.2)
  atlas.paint_ore_on(3, 12, ore);
  int highlights = 0, ore_pixels = 0, stone = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const uint32_t c = atlas.get_at(12, x, y);
      if (c == highlight) ++highlights;
      else if (c == rgba(0x646464, 90)) ++stone;
      else ++ore_pixels;
    }
  }
  EXPECT_GE(highlights, 1);
  EXPECT_LE(highlights, 8);
  EXPECT_GT(ore_pixels, 8);
  EXPECT_GT(stone, 100);  // eight small clusters leave most of the stone
}
