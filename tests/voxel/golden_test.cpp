// Terrain heights and noise must never drift: a column is regenerated from the seed each
// time it loads, saves keep only edits against it, and LAN guests generate it themselves.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <thread>
#include <vector>

#include "voxel/noise.hpp"
#include "voxel/worldgen.hpp"
#include "title_seed.hpp"

namespace noise = voxel::noise;

namespace {

uint64_t fold(uint64_t h, uint32_t value) { return noise::mix64(h ^ value) + 0x9E3779B97F4A7C15ull; }

// Heights of the 512 x 512 columns around the origin.
uint64_t surface_checksum() {
  uint64_t h = 0;
  for (int32_t z = -256; z < 256; ++z)
    for (int32_t x = -256; x < 256; ++x)
      h = fold(h, static_cast<uint32_t>(voxel::worldgen::surface_height(kTitleSeed, x, z)));
  return h;
}

// The bit patterns of every noise function over a grid that crosses lattice lines at
// negative and positive fractions.
uint64_t noise_checksum() {
  uint64_t h = 0;
  for (int32_t j = -40; j < 40; ++j) {
    for (int32_t i = -40; i < 40; ++i) {
      float x = static_cast<float>(i) * 0.173f;
      float z = static_cast<float>(j) * 0.311f;
      float y = x - z * 0.5f;
      h = fold(h, std::bit_cast<uint32_t>(noise::noise2(kTitleSeed, x, z)));
      h = fold(h, std::bit_cast<uint32_t>(noise::noise3(kTitleSeed, x, y, z)));
      h = fold(h, std::bit_cast<uint32_t>(noise::fbm2(kTitleSeed, x, z, 4)));
      h = fold(h, std::bit_cast<uint32_t>(noise::fbm3(kTitleSeed, x, y, z, 3)));
      h = fold(h, std::bit_cast<uint32_t>(noise::hash01(kTitleSeed, i, 7, j)));
      h = fold(h, static_cast<uint32_t>(noise::hash3(kTitleSeed, i, j, -i) >> 17));
    }
  }
  return h;
}

// Both sums were checked against a separate model of the noise in exact float32 steps.
constexpr uint64_t kSurfaceGolden = 10191528820976841165ull;
constexpr uint64_t kNoiseGolden = 9752596445790068745ull;
}  // namespace

TEST(Golden, TitleSeedSurfaceAndNoise) {
  EXPECT_EQ(surface_checksum(), kSurfaceGolden);
  EXPECT_EQ(noise_checksum(), kNoiseGolden);
  // A few heights by hand, so a drift shows where it is.
  EXPECT_EQ(voxel::worldgen::surface_height(kTitleSeed, 0, 0), 99);
  EXPECT_EQ(voxel::worldgen::surface_height(kTitleSeed, -1000, 777), 100);
}

TEST(Golden, SameFromSeveralThreadsAtOnce) {
  constexpr int kThreads = 4;
  std::vector<uint64_t> surfaces(kThreads), noises(kThreads);
  std::vector<std::thread> workers;
  for (int i = 0; i < kThreads; ++i) {
    workers.emplace_back([&, i] {
      surfaces[i] = surface_checksum();
      noises[i] = noise_checksum();
    });
  }
  for (auto& worker : workers) worker.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(surfaces[i], kSurfaceGolden) << "thread " << i;
    EXPECT_EQ(noises[i], kNoiseGolden) << "thread " << i;
  }
}
