/*
 * Checks tile masks, where bit x of row y is set when the pixel's alpha is at least 128. tile_mask
 * takes only a tile id and mask_of reads the atlas it is given; the last test holds the two to the
 * same answer.
 */
#include "assets/tile_mask.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "assets/paint.hpp"

using namespace assets;

TEST(TileMask, WhiteIsFullAndUnpaintedIsEmpty) {
  TileMask full;
  full.fill(0xFFFF);
  EXPECT_EQ(tile_mask(TILE_WHITE), full);
  for (int tile = 170; tile < 256; ++tile) EXPECT_EQ(tile_mask(static_cast<TileId>(tile)), TileMask{}) << tile;
}

TEST(TileMask, HalfAlphaIsTheThreshold) {
  Atlas atlas;
  // 128 sets bit 3 of row 2 and 127 leaves bit 4 clear.
  atlas.set_at(40, 3, 2, rgba(0xFFFFFF, 128));
  atlas.set_at(40, 4, 2, rgba(0xFFFFFF, 127));
  atlas.set_at(40, 15, 15, rgba(0x000000, 255));
  TileMask expected{};
  expected[2] = 1u << 3;
  expected[15] = 1u << 15;
  EXPECT_EQ(mask_of(atlas, 40), expected);
}

TEST(TileMask, MatchesThePaintedAtlasFromEveryThread) {
  const Atlas atlas = build_atlas();
  std::vector<TileMask> seen(8);
  std::vector<std::thread> threads;
  // Each thread writes its own element of a vector already at full size, so no lock is needed.
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = tile_mask(35); });  // the pickaxe
  }
  for (auto& t : threads) t.join();
  for (const TileMask& m : seen) EXPECT_EQ(m, mask_of(atlas, 35));
  EXPECT_NE(mask_of(atlas, 35), TileMask{});
  // The pickaxe head's top row: columns 5, 6, 8 and 9 of row 2.
  EXPECT_EQ(mask_of(atlas, 35)[2], (1u << 5) | (1u << 6) | (1u << 8) | (1u << 9));
}
