#include "voxel/light.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "light_fixture.hpp"
#include "voxel/block.hpp"
#include "voxel/noise.hpp"

using light_fixture::lit_column;

namespace {

void fill(chunk::Chunk& column, int y0, int y1, uint8_t id) {
  for (int y = y0; y <= y1; ++y)
    std::memset(column.blocks.get() + chunk::cell_index(0, y, 0), id, 256);
}

int sky(const chunk::Chunk& c, int lx, int y, int lz) { return c.sky_at(lx, y, lz); }
int glow(const chunk::Chunk& c, int lx, int y, int lz) { return c.block_light_at(lx, y, lz); }

// A small loaded world of columns cx, cz in -r..r, each shaped by `shape` in world
// coordinates and lit alone; then every border is merged, once all columns are in, so
// that no column keeps light from a neighbour that was still missing.
struct LitWorld {
  world::World w{1};
  int radius;
  std::function<uint8_t(int x, int y, int z)> shape;

  LitWorld(int r, std::function<uint8_t(int, int, int)> s) : radius(r), shape(std::move(s)) {
    for (int cx = -r; cx <= r; ++cx)
      for (int cz = -r; cz <= r; ++cz) insert(cx, cz);
    ChunkSet dirty;
    for (int cx = -r; cx <= r; ++cx)
      for (int cz = -r; cz <= r; ++cz) light::merge_border_light(w, cx, cz, dirty);
  }

  void insert(int cx, int cz) {
    w.chunks.insert_or_assign(ChunkPos{cx, cz}, lit_column(cx, cz, shape));
  }

  // The edit primitive as the game runs it: raw write, then relight.
  ChunkSet edit(int x, int y, int z, uint8_t id) {
    ChunkSet dirty;
    auto old = w.set_block(x, y, z, id);
    EXPECT_TRUE(old.has_value());
    if (old && *old != id) light::on_block_changed(w, x, y, z, *old, id, dirty);
    return dirty;
  }

  int sky_at(int x, int y, int z) const { return *w.get_light(x, y, z) >> 4; }
  int glow_at(int x, int y, int z) const { return *w.get_light(x, y, z) & 15; }

  std::map<ChunkPos, std::vector<uint8_t>> snapshot() const {
    std::map<ChunkPos, std::vector<uint8_t>> out;
    for (const auto& [pos, column] : w.chunks)
      out[pos].assign(column.light.get(), column.light.get() + chunk::CELL_COUNT);
    return out;
  }
};

// Stone up to y = 64 everywhere, air above.
uint8_t flat(int, int y, int) { return y <= 64 ? block::STONE : block::AIR; }

// A sealed cave: solid stone up to y 120 except an air room x, z in 2..13, y 40..50.
uint8_t sealed_cave(int x, int y, int z) {
  if (y > 120) return block::AIR;
  if (x >= 2 && x <= 13 && z >= 2 && z <= 13 && y >= 40 && y <= 50) return block::AIR;
  return block::STONE;
}

}  // namespace

TEST(InitChunkLight, OpenColumnsAndOverhang) {
  chunk::Chunk column;
  fill(column, 0, 0, block::BEDROCK);
  light::init_chunk_light(column);
  for (int y : {1, 2, 128, 255}) EXPECT_EQ(sky(column, 5, y, 9), 15) << y;
  EXPECT_EQ(sky(column, 5, 0, 9), 0);
  EXPECT_EQ(glow(column, 5, 1, 9), 0);

  // A one-block cave y 11 under a roof at y 12 that covers lx >= 1: lit from lx = 0 only.
  fill(column, 0, 10, block::STONE);
  for (int lz = 0; lz < 16; ++lz)
    for (int lx = 1; lx < 16; ++lx) column.blocks[chunk::cell_index(lx, 12, lz)] = block::STONE;
  light::init_chunk_light(column);
  EXPECT_EQ(sky(column, 0, 11, 4), 15);
  for (int lx = 1; lx <= 14; ++lx) EXPECT_EQ(sky(column, lx, 11, 4), 15 - lx) << lx;
  EXPECT_EQ(sky(column, 15, 11, 4), 0);  // level 1 passes nothing on
  EXPECT_EQ(sky(column, 3, 12, 4), 0);   // opaque cells receive nothing
  EXPECT_EQ(sky(column, 3, 13, 4), 15);
}

TEST(InitChunkLight, ClearBlocksPassSkyStraightDown) {
  chunk::Chunk column;
  fill(column, 0, 30, block::STONE);
  const uint8_t clear[] = {block::LEAVES, block::GLASS, block::WATER, block::RED_FLOWER,
                           block::BIRCH_LEAVES, block::FENCE, block::PLANK_STAIRS, 200};
  for (int i = 0; i < 8; ++i) fill(column, 40 + i * 3, 40 + i * 3, clear[i]);
  light::init_chunk_light(column);
  for (int y = 31; y < 256; ++y) EXPECT_EQ(sky(column, 7, y, 7), 15) << y;
}

TEST(InitChunkLight, EmittersAndFalloff) {
  chunk::Chunk column;
  fill(column, 0, 10, block::STONE);
  // A torch in open air: 14 in its cell, 1 at Manhattan distance 13, nothing beyond.
  column.blocks[chunk::cell_index(8, 100, 8)] = block::TORCH;
  // Glowstone and a furnace embedded in the stone, each with one open face above.
  column.blocks[chunk::cell_index(2, 10, 2)] = block::GLOWSTONE;
  column.blocks[chunk::cell_index(13, 10, 13)] = block::FURNACE;
  light::init_chunk_light(column);

  EXPECT_EQ(glow(column, 8, 100, 8), 14);
  EXPECT_EQ(glow(column, 8, 101, 8), 13);
  EXPECT_EQ(glow(column, 8, 113, 8), 1);
  EXPECT_EQ(glow(column, 8, 114, 8), 0);
  EXPECT_EQ(glow(column, 11, 110, 8), 1);  // 3 + 10 + 0
  EXPECT_EQ(glow(column, 5, 95, 7), 5);    // 3 + 5 + 1
  EXPECT_EQ(sky(column, 8, 100, 8), 15);   // the sky nibble is kept

  EXPECT_EQ(glow(column, 2, 10, 2), 15);
  EXPECT_EQ(glow(column, 2, 11, 2), 14);
  EXPECT_EQ(glow(column, 2, 9, 2), 0);  // stone below receives nothing
  EXPECT_EQ(glow(column, 13, 10, 13), 6);
  EXPECT_EQ(glow(column, 13, 11, 13), 5);
  EXPECT_EQ(glow(column, 12, 11, 13), 4);
}

// The column lighting written out plainly: every open cell seeded, one queue per channel.
static void plain_column_light(const chunk::Chunk& column, std::vector<uint8_t>& light) {
  light.assign(chunk::CELL_COUNT, 0);
  std::deque<int> sky_queue, block_queue;
  auto opaque = [&](int i) { return block::is_opaque(column.blocks[i]); };
  for (int lz = 0; lz < 16; ++lz)
    for (int lx = 0; lx < 16; ++lx)
      for (int y = 255; y >= 0; --y) {
        int i = static_cast<int>(chunk::cell_index(lx, y, lz));
        if (opaque(i)) break;
        light[i] = 0xF0;
        sky_queue.push_back(i);
      }
  for (int i = 0; i < static_cast<int>(chunk::CELL_COUNT); ++i) {
    uint8_t e = light::emission(column.blocks[i]);
    if (e) {
      light[i] = static_cast<uint8_t>((light[i] & 0xF0) | e);
      block_queue.push_back(i);
    }
  }
  auto flood = [&](std::deque<int>& queue, int shift) {
    while (!queue.empty()) {
      int i = queue.front();
      queue.pop_front();
      int level = (light[i] >> shift) & 15;
      if (level < 2) continue;
      int lx = i & 15, lz = (i >> 4) & 15, y = i >> 8;
      const int d[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
      for (int k = 0; k < 6; ++k) {
        int nx = lx + d[k][0], ny = y + d[k][1], nz = lz + d[k][2];
        if (nx < 0 || nx > 15 || nz < 0 || nz > 15 || ny < 0 || ny > 255) continue;
        int n = static_cast<int>(chunk::cell_index(nx, ny, nz));
        if (opaque(n)) continue;
        int offered = (shift == 4 && level == 15 && k == 3) ? 15 : level - 1;
        if (((light[n] >> shift) & 15) >= offered) continue;
        light[n] = static_cast<uint8_t>((light[n] & ~(15 << shift)) | offered << shift);
        queue.push_back(n);
      }
    }
  };
  flood(block_queue, 0);
  flood(sky_queue, 4);
}

TEST(InitChunkLight, MatchesThePlainFloodOnRoughColumns) {
  const uint8_t scatter[] = {block::STONE, block::AIR, block::LEAVES, block::TORCH,
                             block::GLOWSTONE, block::FURNACE, block::GLASS, 90};
  for (uint64_t seed = 1; seed <= 6; ++seed) {
    chunk::Chunk column;
    for (int lz = 0; lz < 16; ++lz)
      for (int lx = 0; lx < 16; ++lx) {
        int ground = 70 + static_cast<int>(voxel::noise::hash3(seed, lx, 0, lz) % 40);
        for (int y = 0; y <= ground; ++y) column.blocks[chunk::cell_index(lx, y, lz)] = block::STONE;
      }
    // Caves, overhangs, floating slabs, emitters and clear blocks scattered through it.
    for (int k = 0; k < 3000; ++k) {
      uint64_t h = voxel::noise::hash3(seed, k, 1, 0);
      int i = static_cast<int>(h % (130 * 256)) + 20 * 256;
      column.blocks[i] = scatter[(h >> 32) % 8];
    }
    for (int lx = 2; lx < 14; ++lx)
      for (int lz = 0; lz < 9; ++lz) column.blocks[chunk::cell_index(lx, 140, lz)] = block::STONE;
    light::init_chunk_light(column);
    std::vector<uint8_t> want;
    plain_column_light(column, want);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), column.light.get())) << "seed " << seed;
  }
}

TEST(Light, MergeBesideAnUnloadedColumnLightsTheBorderAsSky) {
  // A tunnel along x at y 50, z = 8, through solid stone: dark after init.
  auto tunnel = [](int x, int y, int z) -> uint8_t {
    if (y > 120) return block::AIR;
    return (y == 50 && z == 8 && x >= 0 && x <= 15) ? block::AIR : block::STONE;
  };
  world::World w(1);
  chunk::Chunk column = lit_column(0, 0, tunnel);
  EXPECT_EQ(column.sky_at(0, 50, 8), 0);
  w.chunks.emplace(ChunkPos{0, 0}, std::move(column));

  ChunkSet dirty;
  light::merge_border_light(w, 0, 0, dirty);
  // Both tunnel ends face unloaded columns, which read as open sky.
  for (int lx = 0; lx < 16; ++lx)
    EXPECT_EQ(*w.get_light(lx, 50, 8) >> 4, std::max(14 - lx, lx - 1)) << lx;
  EXPECT_EQ(*w.get_light(5, 49, 8) >> 4, 0);
  EXPECT_EQ(dirty, (ChunkSet{{-1, 0}, {0, 0}, {1, 0}}));  // no diagonal, nothing across z

  // The neighbour arriving as solid stone does not take the light away again.
  chunk::Chunk stone;
  fill(stone, 0, 120, block::STONE);
  light::init_chunk_light(stone);
  w.chunks.emplace(ChunkPos{-1, 0}, std::move(stone));
  light::merge_border_light(w, -1, 0, dirty);
  EXPECT_EQ(*w.get_light(0, 50, 8) >> 4, 14);
}

// The plain flood over a 3 x 3 area of columns (x, z in -16..31) taken as one wide
// column, ringed by cells that read as open sky and take no light, as unloaded columns
// do: what merging the nine separately lit columns must come to.
static std::vector<uint8_t> wide_plain_light(const std::function<uint8_t(int, int, int)>& shape) {
  constexpr int W = 50;  // 48 cells and the ring, x and z offset by 17
  auto at = [](int x, int y, int z) { return (y * W + (z + 17)) * W + (x + 17); };
  auto ring = [](int x, int z) { return x == -17 || x == 32 || z == -17 || z == 32; };
  std::vector<uint8_t> blocks(static_cast<size_t>(W) * W * 256, block::AIR);
  std::vector<uint8_t> light(blocks.size(), 0);
  std::deque<int> sky_queue, block_queue;
  for (int z = -17; z <= 32; ++z)
    for (int x = -17; x <= 32; ++x) {
      bool open = true;
      for (int y = 255; y >= 0; --y) {
        const int i = at(x, y, z);
        if (ring(x, z)) {
          light[i] = 0xF0;
          sky_queue.push_back(i);
          continue;
        }
        blocks[i] = shape(x, y, z);
        if (block::is_opaque(blocks[i])) open = false;
        if (open) {
          light[i] = 0xF0;
          sky_queue.push_back(i);
        }
        if (uint8_t e = light::emission(blocks[i])) {
          light[i] = static_cast<uint8_t>((light[i] & 0xF0) | e);
          block_queue.push_back(i);
        }
      }
    }
  auto flood = [&](std::deque<int>& queue, int shift) {
    const int d[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    while (!queue.empty()) {
      const int i = queue.front();
      queue.pop_front();
      const int level = (light[i] >> shift) & 15;
      if (level < 2) continue;
      const int x = i % W - 17, z = (i / W) % W - 17, y = i / (W * W);
      for (int k = 0; k < 6; ++k) {
        const int nx = x + d[k][0], ny = y + d[k][1], nz = z + d[k][2];
        if (nx < -17 || nx > 32 || nz < -17 || nz > 32 || ny < 0 || ny > 255 || ring(nx, nz)) continue;
        const int n = at(nx, ny, nz);
        if (block::is_opaque(blocks[n])) continue;
        const int offered = (shift == 4 && level == 15 && k == 3) ? 15 : level - 1;
        if (((light[n] >> shift) & 15) >= offered) continue;
        light[n] = static_cast<uint8_t>((light[n] & ~(15 << shift)) | offered << shift);
        queue.push_back(n);
      }
    }
  };
  flood(block_queue, 0);
  flood(sky_queue, 4);
  return light;
}

// Lights the nine columns alone, merges them, and counts the cells that differ from the
// one wide flood (reporting the first few).
static int mismatches_with_one_wide_flood(const std::function<uint8_t(int, int, int)>& shape) {
  LitWorld lit(1, shape);
  const std::vector<uint8_t> want = wide_plain_light(shape);
  int mismatches = 0;
  for (int z = -16; z < 32; ++z)
    for (int x = -16; x < 32; ++x)
      for (int y = 0; y < 256; ++y) {
        const int expected = want[(y * 50 + (z + 17)) * 50 + (x + 17)];
        const int got = *lit.w.get_light(x, y, z);
        if (got == expected) continue;
        if (++mismatches <= 5)
          ADD_FAILURE() << "cell " << x << "," << y << "," << z << ": sky " << (got >> 4) << " block "
                        << (got & 15) << ", want sky " << (expected >> 4) << " block " << (expected & 15);
      }
  return mismatches;
}

// Nine columns lit alone and merged must light exactly as the one wide flood: light
// runs through caves, shafts and emitters across every border, at every level.
TEST(Light, MergedColumnsMatchOneWideFlood) {
  auto shape = [](int x, int y, int z) -> uint8_t {
    const int ground = 60 + static_cast<int>(voxel::noise::hash3(3, x >> 2, 0, z >> 2) % 8);
    if (y > ground) return block::AIR;
    // A tunnel through all three columns, lit from one shaft so that its sky falls to 2
    // on the last cell before a border.
    if (z == 8 && (y == 20 || (x == 2 && y > 20))) return block::AIR;
    const uint64_t h = voxel::noise::hash3(5, x, y, z);
    // Shafts from the surface into a sponge of caves at y 30..50.
    const bool shaft = voxel::noise::hash3(6, x >> 1, 0, z >> 1) % 23 == 0 && y >= 30;
    const bool cave = y >= 30 && y <= 50 && h % 3 != 0;
    if (!shaft && !cave) return block::STONE;
    switch (h % 211) {
      case 0: return block::TORCH;
      case 1: return block::GLOWSTONE;
      case 2: return block::FURNACE;
      case 3: return block::GLASS;
      case 4: return block::LEAVES;
      default: return block::AIR;
    }
  };
  EXPECT_EQ(mismatches_with_one_wide_flood(shape), 0);
}

// High up, where most of the merge's cells are open sky: a slot of air at y 199 under a
// roof across every border, which sky light reaches only through one hole and from the
// outer ring, and a torch in it on a border; a lamp on a pillar above the roof and a
// block floating near the top stand in the far corner column only, so the merges that
// do not reach it see open sky from just above the roof.
TEST(Light, MergedColumnsMatchOneWideFloodUnderHighRoofs) {
  auto shape = [](int x, int y, int z) -> uint8_t {
    if (y <= 198) return block::STONE;
    if (y == 199) return x == 0 && z == 8 ? block::TORCH : block::AIR;
    if (y == 200) return x == 8 && z == 8 ? block::AIR : block::STONE;
    if (x == 31 && z == 31 && y < 230) return block::STONE;
    if (x == 31 && z == 31 && y == 230) return block::GLOWSTONE;
    if (x == 20 && z == 20 && y == 250) return block::STONE;
    return block::AIR;
  };
  EXPECT_EQ(mismatches_with_one_wide_flood(shape), 0);
}

TEST(Light, DirtyColumnsFollowTheChangedBytes) {
  LitWorld lit(1, sealed_cave);
  // Ore in solid stone at local (0, 100, 15) of column (0, 0) shining 9: only its own
  // byte changes, so its column and the two across its borders are marked, no diagonal.
  ChunkSet dirty;
  light::set_extra_emission(lit.w, 0, 100, 15, 0, 9, dirty);
  EXPECT_EQ(lit.glow_at(0, 100, 15), 9);
  EXPECT_EQ(lit.glow_at(1, 100, 15), 0);  // stone around it takes nothing
  EXPECT_EQ(dirty, (ChunkSet{{0, 0}, {-1, 0}, {0, 1}}));

  // Writing the level a cell already has marks nothing.
  ChunkSet again;
  light::set_extra_emission(lit.w, 0, 100, 15, 9, 9, again);
  EXPECT_TRUE(again.empty());

  ChunkSet off;
  light::set_extra_emission(lit.w, 0, 100, 15, 9, 0, off);
  EXPECT_EQ(lit.glow_at(0, 100, 15), 0);
  EXPECT_EQ(off, (ChunkSet{{0, 0}, {-1, 0}, {0, 1}}));
}

TEST(Light, ExtraEmissionInACave) {
  LitWorld lit(1, sealed_cave);
  auto before = lit.snapshot();
  // Shining ore in the cave wall lights itself with 9 and the open cells beside it with 8.
  ChunkSet dirty;
  light::set_extra_emission(lit.w, 1, 45, 7, 0, 9, dirty);
  EXPECT_EQ(lit.glow_at(1, 45, 7), 9);
  EXPECT_EQ(lit.glow_at(2, 45, 7), 8);
  EXPECT_EQ(lit.glow_at(0, 45, 7), 0);
  EXPECT_EQ(lit.glow_at(4, 46, 7), 5);
  light::set_extra_emission(lit.w, 1, 45, 7, 9, 0, dirty);
  EXPECT_EQ(lit.snapshot(), before);
}

TEST(Light, TorchPlacedThenRemovedRestoresTheLight) {
  // The cave holds glowstone in a corner so that the two fields overlap.
  LitWorld lit(1, [](int x, int y, int z) -> uint8_t {
    if (x == 13 && y == 40 && z == 13) return block::GLOWSTONE;
    return sealed_cave(x, y, z);
  });
  EXPECT_EQ(lit.glow_at(13, 41, 13), 14);
  auto before = lit.snapshot();

  ChunkSet dirty = lit.edit(4, 42, 4, block::TORCH);
  EXPECT_EQ(lit.glow_at(4, 42, 4), 14);
  EXPECT_EQ(lit.glow_at(5, 42, 4), 13);
  EXPECT_EQ(lit.glow_at(4, 42, 2), 12);
  EXPECT_EQ(lit.glow_at(4, 42, 1), 0);  // the wall
  EXPECT_EQ(dirty, (ChunkSet{{0, 0}}));

  lit.edit(4, 42, 4, block::AIR);
  EXPECT_EQ(lit.snapshot(), before);
}

TEST(Light, GlowstonePlacedAndRemoved) {
  LitWorld lit(1, sealed_cave);
  auto before = lit.snapshot();
  lit.edit(7, 45, 7, block::GLOWSTONE);
  EXPECT_EQ(lit.glow_at(7, 45, 7), 15);
  for (auto [x, y, z] : {std::tuple{8, 45, 7}, {6, 45, 7}, {7, 46, 7}, {7, 44, 7}, {7, 45, 8}})
    EXPECT_EQ(lit.glow_at(x, y, z), 14);
  EXPECT_EQ(lit.glow_at(9, 46, 7), 12);
  lit.edit(7, 45, 7, block::AIR);
  EXPECT_EQ(lit.snapshot(), before);

  // A furnace placed into the cave holds 6 like a freshly lit column would.
  lit.edit(7, 45, 7, block::FURNACE);
  EXPECT_EQ(lit.glow_at(7, 45, 7), 6);
  EXPECT_EQ(lit.glow_at(7, 46, 7), 5);
}

TEST(Light, RemovingATorchBesideAnEmitterKeepsTheEmitterLight) {
  // Two furnaces: one beside the torch, one three cells off, both inside its reach.
  LitWorld lit(1, [](int x, int y, int z) -> uint8_t {
    if (x == 5 && y == 45 && z == 5) return block::FURNACE;
    if (x == 9 && y == 45 && z == 5) return block::FURNACE;
    return sealed_cave(x, y, z);
  });
  EXPECT_EQ(lit.glow_at(5, 45, 5), 6);
  auto before = lit.snapshot();
  lit.edit(6, 45, 5, block::TORCH);
  // The furnaces are opaque: they keep their own 6 while the torch lights around them.
  EXPECT_EQ(lit.glow_at(5, 45, 5), 6);
  EXPECT_EQ(lit.glow_at(5, 46, 5), 12);
  EXPECT_EQ(lit.glow_at(8, 45, 5), 12);
  lit.edit(6, 45, 5, block::AIR);
  // The removal takes the torch's light from the furnaces, which then glow again with
  // their own: exactly as before the torch, as a freshly lit column would be.
  EXPECT_EQ(lit.glow_at(5, 45, 5), 6);
  EXPECT_EQ(lit.glow_at(5, 46, 5), 5);
  EXPECT_EQ(lit.glow_at(9, 45, 5), 6);
  EXPECT_EQ(lit.snapshot(), before);

  // Glowstone beside a removed torch keeps its 15 and lights its surroundings again.
  lit.edit(9, 45, 9, block::GLOWSTONE);
  lit.edit(10, 45, 9, block::TORCH);
  lit.edit(10, 45, 9, block::AIR);
  EXPECT_EQ(lit.glow_at(9, 45, 9), 15);
  EXPECT_EQ(lit.glow_at(10, 45, 9), 14);
  EXPECT_EQ(lit.glow_at(12, 45, 9), 12);
}

TEST(Light, OutOfRangeIdsActAsAir) {
  EXPECT_EQ(light::emission(block::TORCH), 14);
  EXPECT_EQ(light::emission(block::GLOWSTONE), 15);
  EXPECT_EQ(light::emission(block::FURNACE), 6);
  EXPECT_EQ(light::emission(block::REDSTONE_ORE), 0);
  for (int b : {block::BLOCK_COUNT + 0, 145, 255}) EXPECT_EQ(light::emission(static_cast<uint8_t>(b)), 0) << b;

  // Stone under open sky replaced by a byte that is no block: the cell opens like air.
  LitWorld lit(1, flat);
  ChunkSet dirty;
  lit.w.set_block(4, 64, 4, 200);
  light::on_block_changed(lit.w, 4, 64, 4, block::STONE, 200, dirty);
  EXPECT_EQ(lit.sky_at(4, 64, 4), 15);
  EXPECT_EQ(lit.sky_at(4, 63, 4), 0);
}

TEST(Light, ClosingAndOpeningTheSky) {
  LitWorld lit(1, flat);
  // A 3 x 3 roof at y 80: the column under its centre gets 13 from the sides, its
  // edges 14; everything above stays 15.
  for (int x = 7; x <= 9; ++x)
    for (int z = 7; z <= 9; ++z) lit.edit(x, 80, z, block::STONE);
  for (int y = 65; y < 80; ++y) {
    EXPECT_EQ(lit.sky_at(8, y, 8), 13) << y;
    EXPECT_EQ(lit.sky_at(7, y, 8), 14) << y;
  }
  EXPECT_EQ(lit.sky_at(8, 80, 8), 0);
  EXPECT_EQ(lit.sky_at(8, 81, 8), 15);

  // Taking the centre away again lets 15 run straight down to the ground.
  lit.edit(8, 80, 8, block::AIR);
  for (int y = 65; y <= 80; ++y) EXPECT_EQ(lit.sky_at(8, y, 8), 15) << y;

  // The top cell of an open column, filled and dug out again, ends up with sky 15.
  lit.edit(3, 255, 3, block::STONE);
  EXPECT_EQ(lit.sky_at(3, 254, 3), 14);
  lit.edit(3, 255, 3, block::AIR);
  EXPECT_EQ(lit.sky_at(3, 255, 3), 15);
  EXPECT_EQ(lit.sky_at(3, 100, 3), 15);
}

TEST(Light, OpeningACellBesideAnUnloadedColumn) {
  LitWorld lit(0, sealed_cave);  // only column (0, 0): every side is unloaded
  // Solid stone on the border face: nothing to light until a cell opens.
  EXPECT_EQ(lit.sky_at(0, 100, 5), 0);
  lit.edit(0, 100, 5, block::AIR);
  EXPECT_EQ(lit.sky_at(0, 100, 5), 14);  // the unloaded side reads as open sky
  EXPECT_EQ(lit.sky_at(1, 100, 5), 0);
}

// Random edits in a loaded world must leave the same light as lighting every column
// afresh and merging them, and must mark every column whose light bytes changed.
TEST(Light, IncrementalEditsMatchRelightingFromScratch) {
  const uint8_t palette[] = {block::AIR,    block::STONE, block::TORCH,  block::GLASS,
                             block::GLOWSTONE, block::LEAVES, block::DIRT, block::FURNACE};
  auto terrain = [](int x, int y, int z) -> uint8_t {
    int ground = 60 + static_cast<int>(voxel::noise::hash3(9, x >> 2, 0, z >> 2) % 6);
    if (y > ground) return block::AIR;
    if (y > 50 && y < 56 && ((x ^ z) & 3) != 0) return block::AIR;  // a cave layer
    return block::STONE;
  };
  LitWorld lit(1, terrain);
  std::map<std::tuple<int, int, int>, uint8_t> edits;
  for (int step = 0; step < 300; ++step) {
    uint64_t h = voxel::noise::hash3(77, step, 0, 0);
    int x = static_cast<int>(h % 48) - 16;
    int z = static_cast<int>((h >> 8) % 48) - 16;
    int y = 48 + static_cast<int>((h >> 16) % 22);
    uint8_t id = palette[(h >> 24) % 8];
    auto before = lit.snapshot();
    ChunkSet dirty = lit.edit(x, y, z, id);
    edits[{x, y, z}] = id;
    const auto after = lit.snapshot();
    for (const auto& [pos, bytes] : after) {
      if (bytes == before[pos]) continue;
      EXPECT_TRUE(dirty.count(pos)) << "step " << step;
      // A changed byte on an edge shows in the mesh across it too (smooth light reads
      // one cell past the edge): that column must be dirty as well, when it is loaded.
      std::set<std::pair<int, int>> missed;
      for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == before[pos][i]) continue;
        const int lx = static_cast<int>(i & 15), lz = static_cast<int>((i >> 4) & 15);
        const std::pair<int, int> across[] = {{lx == 0 ? -1 : 0, 0}, {lx == 15 ? 1 : 0, 0},
                                              {0, lz == 0 ? -1 : 0}, {0, lz == 15 ? 1 : 0}};
        for (auto [dx, dz] : across) {
          const ChunkPos next{pos.cx + dx, pos.cz + dz};
          if ((dx != 0 || dz != 0) && after.count(next) && !dirty.count(next)) missed.insert({next.cx, next.cz});
        }
      }
      for (auto [cx, cz] : missed) {
        ADD_FAILURE() << "step " << step << ": an edge of column " << pos.cx << "," << pos.cz << " changed, column "
                      << cx << "," << cz << " across it is not dirty";
      }
    }
  }

  LitWorld fresh(1, [&](int x, int y, int z) {
    auto it = edits.find({x, y, z});
    return it != edits.end() ? it->second : terrain(x, y, z);
  });
  auto want = fresh.snapshot();
  auto got = lit.snapshot();
  for (const auto& [pos, bytes] : want) {
    int mismatches = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == got[pos][i]) continue;
      if (++mismatches <= 5)
        ADD_FAILURE() << "column " << pos.cx << "," << pos.cz << " cell " << (i & 15) << ","
                      << (i >> 8) << "," << ((i >> 4) & 15) << ": got " << int(got[pos][i])
                      << " want " << int(bytes[i]);
    }
  }
}
