// The structure passes inside generate_chunk: settlements, the home plot and the sites
// come out the same whatever order or thread generates their columns.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "structures_area.hpp"
#include "voxel/block.hpp"
#include "voxel/chunk.hpp"
#include "voxel/structures.hpp"
#include "voxel/worldgen.hpp"
#include "title_seed.hpp"

namespace id = voxel::block;
namespace st = voxel::structures;
namespace chunk = voxel::chunk;
using structures_test::Area;

namespace {


// Holds its own copies of both arrays, so a result outlives its chunk and the defaulted ==
// compares light as well as blocks.
struct Generated {
  std::vector<uint8_t> blocks, light;
  bool operator==(const Generated&) const = default;
};

Generated generate(uint64_t seed, chunk::ChunkPos pos) {
  chunk::Chunk c = voxel::worldgen::generate_chunk(seed, pos.cx, pos.cz);
  return {std::vector<uint8_t>(c.blocks.get(), c.blocks.get() + chunk::CELL_COUNT),
          std::vector<uint8_t>(c.light.get(), c.light.get() + chunk::CELL_COUNT)};
}

std::vector<chunk::ChunkPos> columns_covering(int32_t x1, int32_t z1, int32_t x2, int32_t z2) {
  std::vector<chunk::ChunkPos> columns;
  // The shift rounds down for negative coordinates and both ends are included. For x from -16 to
  // 31 and z from -16 to 15 it gives cx -1 to 1 and cz -1 to 0, six columns.
  for (int32_t cz = z1 >> 4; cz <= (z2 >> 4); ++cz) {
    for (int32_t cx = x1 >> 4; cx <= (x2 >> 4); ++cx) columns.push_back({cx, cz});
  }
  return columns;
}

// Every column of the rectangle three ways: in row order, in reverse order, and pulled
// by six threads at once; the results must agree byte for byte.
void expect_order_independent(int32_t x1, int32_t z1, int32_t x2, int32_t z2) {
  const std::vector<chunk::ChunkPos> columns = columns_covering(x1, z1, x2, z2);
  const size_t n = columns.size();
  // Sized before any thread starts, so each worker writes to its own element without a lock or a
  // reallocation.
  std::vector<Generated> forward(n), backward(n), threaded(n);
  for (size_t i = 0; i < n; ++i) forward[i] = generate(kSeed, columns[i]);
  // The test comes before the decrement, so the body sees n - 1 down to 0 and an unsigned index
  // never reaches it wrapped.
  for (size_t i = n; i-- > 0;) backward[i] = generate(kSeed, columns[i]);
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 6; ++t) {
    workers.emplace_back([&] {
      // fetch_add hands each index to exactly one worker, and a worker leaves once it draws an
      // index of n or more.
      for (size_t i = next.fetch_add(1); i < n; i = next.fetch_add(1)) threaded[i] = generate(kSeed, columns[i]);
    });
  }
  // The workers hold references to locals and write into threaded, so all must finish before the
  // comparison reads it.
  for (auto& worker : workers) worker.join();
  for (size_t i = 0; i < n; ++i) {
    EXPECT_TRUE(forward[i] == backward[i]) << "column " << columns[i].cx << "," << columns[i].cz;
    EXPECT_TRUE(forward[i] == threaded[i]) << "column " << columns[i].cx << "," << columns[i].cz;
  }
}

Area generated_area(int32_t x1, int32_t z1, int32_t x2, int32_t z2) {
  return Area(x1, z1, x2, z2, [](int32_t cx, int32_t cz, std::span<uint8_t> blocks) {
    chunk::Chunk c = voxel::worldgen::generate_chunk(kSeed, cx, cz);
    std::copy(c.blocks.get(), c.blocks.get() + chunk::CELL_COUNT, blocks.begin());
  });
}

}  // namespace

TEST(StructureGeneration, FirstVillageAndCityInAnyOrderAndThread) {
  const auto villages = st::villages_near(kSeed, 2000);
  const auto cities = st::cities_near(kSeed, 3000);
  // front() on an empty vector is undefined, so an empty search has to stop the test here.
  ASSERT_FALSE(villages.empty());
  ASSERT_FALSE(cities.empty());
  const st::Settlement v = villages.front(), c = cities.front();
  expect_order_independent(v.x - 26, v.z - 26, v.x + 26, v.z + 26);
  // A span of 113 blocks touches exactly eight chunks on each axis wherever it starts, so this
  // compares 64 columns generated three times each.
  expect_order_independent(c.x - 56, c.z - 56, c.x + 56, c.z + 56);
}

TEST(StructureGeneration, HomePlotInAnyOrder) {
  expect_order_independent(-16, -16, 31, 15);
  // Real terrain under the plot: levelled to home_ground, no water left below it.
  const Area area = generated_area(-16, -16, 31, 15);
  const int32_t g = st::home_ground(kSeed);
  for (int32_t z = -1; z <= 13; ++z) {
    for (int32_t x = -1; x <= 17; ++x) {
      for (int32_t y = 3; y <= g - 4; ++y) ASSERT_NE(area.at(x, y, z), id::WATER) << x << "," << y << "," << z;
      // Together with the water check this ties the levelling to g: the cell 23 above it must
      // already be open air.
      ASSERT_EQ(area.at(x, g + 23, z), id::AIR);
    }
  }
  EXPECT_EQ(area.at(5, g + 8, 5), id::FLAG);
  EXPECT_EQ(area.at(10, g + 1, 5), id::GATE_CLOSED);
  EXPECT_EQ(area.at(16, g + 1, 7), id::RAIL);
}

TEST(StructureGeneration, HomePlotOverTheSea) {
  // A seed whose origin lies under the sea: the plot becomes a raised platform at 97.
  uint64_t seed = 0;
  while (voxel::worldgen::surface_height(seed, 8, 8) >= 97) ++seed;
  // The loop stopped at a surface below 97, so this shows that the plot's ground does not follow
  // the terrain down.
  ASSERT_EQ(st::home_ground(seed), 97);
  for (int32_t cz = -1; cz <= 0; ++cz) {
    for (int32_t cx = -1; cx <= 1; ++cx) {
      chunk::Chunk c = voxel::worldgen::generate_chunk(seed, cx, cz);
      for (int32_t lz = 0; lz < 16; ++lz) {
        for (int32_t lx = 0; lx < 16; ++lx) {
          const int32_t x = cx * 16 + lx, z = cz * 16 + lz;
          // The plot crosses all six chunks, and world x = -1 is lx 15 of chunk -1. Cells outside
          // it may still be sea.
          if (x < -1 || x > 17 || z < -1 || z > 13) continue;
          for (int32_t y = 3; y <= 93; ++y) {
            ASSERT_NE(c.blocks[chunk::cell_index(lx, y, lz)], id::WATER) << x << "," << y << "," << z;
          }
          // Three below the ground of 97 and directly above the range checked for water, so the
          // platform has a dirt layer over its whole area.
          ASSERT_EQ(c.blocks[chunk::cell_index(lx, 94, lz)], id::DIRT);
        }
      }
    }
  }
}
