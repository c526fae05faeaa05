// Merging a column's borders must give exactly what the plain flood gives: every seed on
// both sides of the four borders (an unloaded neighbour's cells shining as open sky),
// spread cell by cell through the world's own lookups. The reference below is that flood,
// written for clarity; the worlds are merged column by column in the order the streamer
// takes them in, and after every merge the light of every loaded cell and the reported
// columns must agree.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "light_fixture.hpp"
#include "voxel/block.hpp"
#include "voxel/light.hpp"
#include "voxel/noise.hpp"
#include "voxel/worldgen.hpp"

using light_fixture::lit_column;

namespace {

struct RefCell {
  int32_t x, y, z;
};

uint8_t ref_level(const world::World& w, const RefCell& c, bool sky) {
  if (c.y < 0) return 0;
  if (c.y > 255) return sky ? 15 : 0;
  const std::optional<uint8_t> byte = w.get_light(c.x, c.y, c.z);
  if (!byte) return sky ? 15 : 0;
  return sky ? *byte >> 4 : *byte & 15;
}

void ref_mark(int32_t x, int32_t z, ChunkSet& dirty) {
  const ChunkPos pos = ChunkPos::of_block(x, z);
  dirty.insert(pos);
  if ((x & 15) == 0) dirty.insert({pos.cx - 1, pos.cz});
  if ((x & 15) == 15) dirty.insert({pos.cx + 1, pos.cz});
  if ((z & 15) == 0) dirty.insert({pos.cx, pos.cz - 1});
  if ((z & 15) == 15) dirty.insert({pos.cx, pos.cz + 1});
}

void ref_spread(world::World& w, bool sky, std::deque<RefCell> queue, ChunkSet& dirty) {
  constexpr int DX[6] = {1, -1, 0, 0, 0, 0}, DY[6] = {0, 0, 1, -1, 0, 0}, DZ[6] = {0, 0, 0, 0, 1, -1};
  while (!queue.empty()) {
    const RefCell c = queue.front();
    queue.pop_front();
    const uint8_t lit = ref_level(w, c, sky);
    if (lit < 2) continue;
    for (int dir = 0; dir < 6; ++dir) {
      const RefCell n{c.x + DX[dir], c.y + DY[dir], c.z + DZ[dir]};
      chunk::Chunk* col = w.find(ChunkPos::of_block(n.x, n.z));
      if (n.y < 0 || n.y > 255 || col == nullptr) continue;
      const size_t idx = chunk::cell_index(n.x & 15, n.y, n.z & 15);
      if (block::info(col->blocks[idx]).opaque) continue;
      const uint8_t offered = (sky && lit == 15 && dir == 3) ? 15 : lit - 1;
      uint8_t& byte = col->light[idx];
      const uint8_t has = sky ? byte >> 4 : byte & 15;
      if (has >= offered) continue;
      byte = sky ? static_cast<uint8_t>((byte & 0x0F) | offered << 4)
                 : static_cast<uint8_t>((byte & 0xF0) | offered);
      ref_mark(n.x, n.z, dirty);
      queue.push_back(n);
    }
  }
}

void ref_merge(world::World& w, int32_t cx, int32_t cz, ChunkSet& dirty) {
  const int32_t X = cx * 16, Z = cz * 16;
  std::deque<RefCell> sky, glow;
  for (int32_t y = 0; y < 256; ++y) {
    for (int32_t j = 0; j < 16; ++j) {
      const RefCell cells[8] = {{X - 1, y, Z + j}, {X, y, Z + j}, {X + 16, y, Z + j}, {X + 15, y, Z + j},
                                {X + j, y, Z - 1}, {X + j, y, Z},  {X + j, y, Z + 16}, {X + j, y, Z + 15}};
      for (const RefCell& c : cells) {
        if (ref_level(w, c, true) >= 2) sky.push_back(c);
        if (ref_level(w, c, false) >= 2) glow.push_back(c);
      }
    }
  }
  ref_spread(w, true, std::move(sky), dirty);
  ref_spread(w, false, std::move(glow), dirty);
}

using Column = std::function<chunk::Chunk(int32_t cx, int32_t cz)>;

// The columns of a square of radius r shell by shell from the centre, as the streamer
// asks for them, then a row beyond its +x edge, as flight along +x brings in.
std::vector<ChunkPos> arrival_order(int32_t r) {
  std::vector<ChunkPos> order{{0, 0}};
  for (int32_t s = 1; s <= r; ++s) {
    for (int32_t i = -s; i <= s; ++i) order.insert(order.end(), {{i, -s}, {i, s}});
    for (int32_t k = -s + 1; k <= s - 1; ++k) order.insert(order.end(), {{-s, k}, {s, k}});
  }
  for (int32_t k = -r; k <= r; ++k) order.push_back({r + 1, k});
  return order;
}

void expect_same_merges(const Column& make, int32_t r) {
  world::World fast(1), reference(1);
  for (const ChunkPos pos : arrival_order(r)) {
    fast.chunks.insert_or_assign(pos, make(pos.cx, pos.cz));
    reference.chunks.insert_or_assign(pos, make(pos.cx, pos.cz));
    ChunkSet fast_dirty{{99, 99}}, reference_dirty{{99, 99}};  // what is there stays
    light::merge_border_light(fast, pos.cx, pos.cz, fast_dirty);
    ref_merge(reference, pos.cx, pos.cz, reference_dirty);
    ASSERT_EQ(fast_dirty, reference_dirty) << "merging " << pos.cx << "," << pos.cz;
    for (const auto& [at, column] : reference.chunks) {
      const chunk::Chunk* other = fast.find(at);
      ASSERT_NE(other, nullptr);
      ASSERT_EQ(std::memcmp(column.light.get(), other->light.get(), chunk::CELL_COUNT), 0)
          << "light of " << at.cx << "," << at.cz << " after merging " << pos.cx << "," << pos.cz;
    }
  }
}

// Generated terrain of the title world: caves, water, trees and the home plot, where
// caves and overhangs that meet an unloaded neighbour take in its open sky.
TEST(BorderMergeTest, GeneratedColumnsMergeAsThePlainFlood) {
  expect_same_merges(
      [](int32_t cx, int32_t cz) { return voxel::worldgen::generate_chunk(voxel::worldgen::TITLE_SEED, cx, cz); },
      2);
}

// Hollow stone shot through with tunnels and pockets, glowstone and torches scattered in
// it and on the borders, under an uneven roof: both channels cross every border at
// every height, and light meets light from the other side.
TEST(BorderMergeTest, LitCavernsMergeAsThePlainFlood) {
  expect_same_merges(
      [](int32_t cx, int32_t cz) {
        return lit_column(cx, cz, [](int32_t x, int32_t y, int32_t z) {
          const uint64_t h = voxel::noise::hash3(7, x, y, z);
          const int32_t roof = 150 + static_cast<int32_t>(voxel::noise::hash3(8, x, 0, z) % 40);
          uint8_t id = block::AIR;
          if (y < roof) id = h % 3 == 0 ? block::AIR : block::STONE;
          if (y < roof && h % 97 == 0) id = block::GLOWSTONE;
          if (y < roof && h % 89 == 0) id = block::TORCH;
          if (y < roof && ((x & 15) == 0 || (z & 15) == 15) && h % 41 == 0) id = block::GLOWSTONE;
          return id;
        });
      },
      2);
}

// Torches in the top layer, on each edge and in a corner of two columns, the rest air: the
// columns beside are empty, open sky at every height, and the torch light must cross into
// them whether they arrive before the torch's column or after it.
TEST(BorderMergeTest, TorchesAtTheBuildLimitMergeAsThePlainFlood) {
  expect_same_merges(
      [](int32_t cx, int32_t cz) {
        chunk::Chunk column;
        auto torch = [&](int32_t lx, int32_t lz) { column.blocks[chunk::cell_index(lx, 255, lz)] = block::TORCH; };
        if (cx == 0 && cz == 0) {
          torch(0, 8);
          torch(15, 3);
          torch(6, 0);
          torch(15, 15);
        }
        if (cx == 1 && cz == 1) torch(0, 0);
        light::init_chunk_light(column);
        return column;
      },
      1);
}

}  // namespace
