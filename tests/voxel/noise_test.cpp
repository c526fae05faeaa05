#include "voxel/noise.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "voxel/worldgen.hpp"
#include "title_seed.hpp"

namespace noise = voxel::noise;

namespace {

// A lattice corner written out independently of the library: (h >> 40) / 2^23 - 1.
float corner(uint64_t seed, int32_t x, int32_t y, int32_t z) {
  return static_cast<float>(static_cast<double>(noise::hash3(seed, x, y, z) >> 40) / 8388608.0 -
                            1.0);
}
float lerp(float a, float b, float w) { return (b - a) * w + a; }
}  // namespace

static_assert(noise::mix64(0) == 0);
static_assert(5.9604645e-8f == 1.0f / 16777216.0f, "hash01 scale is exactly 2^-24");
static_assert(static_cast<float>(0xFFFFFFu) * 5.9604645e-8f < 1.0f, "hash01 stays below 1");

TEST(Noise, HashIsSplitmixOfTheWeightedSum) {
  // Negative coordinates are sign-extended before the wrapping multiply.
  uint64_t sum = 5u + static_cast<uint64_t>(-1) * 0x9E3779B97F4A7C15ull +
                 2u * 0xC2B2AE3D27D4EB4Full + static_cast<uint64_t>(-3) * 0x165667B19E3779F9ull;
  EXPECT_EQ(noise::hash3(5, -1, 2, -3), noise::mix64(sum));
  EXPECT_EQ(noise::mix64(1), 0x5692161D100B05E5ull);  // the splitmix64 finaliser of 1
  EXPECT_NE(noise::hash3(kSeed, 1, 0, 0), noise::hash3(kSeed, 0, 0, 1));
  EXPECT_FLOAT_EQ(noise::hash01(kSeed, 4, 0, 9),
                  static_cast<float>(noise::hash3(kSeed, 4, 0, 9) >> 40) / 16777216.0f);
}

TEST(Noise, LatticeValuesAndFractions) {
  // Integral coordinates return the corner itself.
  EXPECT_EQ(noise::noise2(kSeed, 3.0f, -2.0f), corner(kSeed, 3, 0, -2));
  EXPECT_EQ(noise::noise3(kSeed, 3.0f, 7.0f, -2.0f), corner(kSeed, 3, 7, -2));
  // -0.25 lies in cell -1 with fraction 0.75, whose fade weight is exactly 0.84375.
  float want = lerp(corner(kSeed, -1, 0, 0), corner(kSeed, 0, 0, 0), 0.84375f);
  EXPECT_EQ(noise::noise2(kSeed, -0.25f, 0.0f), want);
  // Along z at fraction 0.5 the weight is 0.5.
  EXPECT_EQ(noise::noise2(kSeed, 5.0f, -7.5f),
            lerp(corner(kSeed, 5, 0, -8), corner(kSeed, 5, 0, -7), 0.5f));
}

TEST(Noise, SaturatesAtTheLatticeLimits) {
  // 3e9 floors to a corner beyond i32: the corner saturates at 2147483647.
  EXPECT_EQ(noise::noise2(kSeed, 3e9f, 0.5f),
            lerp(corner(kSeed, INT32_MAX, 0, 0), corner(kSeed, INT32_MAX, 0, 1), 0.5f));
  EXPECT_EQ(noise::noise2(kSeed, -3e9f, 0.0f), corner(kSeed, INT32_MIN, 0, 0));
  // The neighbour of the top corner wraps to -2147483648.
  EXPECT_EQ(noise::noise3(kSeed, 0.0f, 2147483648.0f, 0.0f), corner(kSeed, 0, INT32_MAX, 0));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(std::isnan(noise::noise2(kSeed, nan, 1.0f)));
  EXPECT_TRUE(std::isnan(noise::noise3(kSeed, 0.0f, nan, 1.0f)));
}

TEST(Noise, FractalSums) {
  for (float x : {-13.7f, 0.0f, 2.25f, 901.5f}) {
    EXPECT_EQ(noise::fbm2(kSeed, x, x * 0.5f, 1), noise::noise2(kSeed, x, x * 0.5f)) << x;
    EXPECT_EQ(noise::fbm3(kSeed, x, 1.5f, -x, 1), noise::noise3(kSeed, x, 1.5f, -x)) << x;
  }
  EXPECT_TRUE(std::isnan(noise::fbm2(kSeed, 1.0f, 2.0f, 0)));
  EXPECT_TRUE(std::isnan(noise::fbm3(kSeed, 1.0f, 2.0f, 3.0f, 0)));
  // Two octaves, written out: the second on a lattice twice as fine with seed + 1013.
  float x = 3.3f, z = -8.6f;
  float two = (noise::noise2(kSeed, x, z) + noise::noise2(kSeed + 1013, x * 2, z * 2) * 0.5f) / 1.5f;
  EXPECT_EQ(noise::fbm2(kSeed, x, z, 2), two);
  float three = (noise::noise3(kSeed, x, 1, z) + noise::noise3(kSeed + 2027, x * 2, 2, z * 2) * 0.5f) / 1.5f;
  EXPECT_EQ(noise::fbm3(kSeed, x, 1, z, 2), three);
}

TEST(Noise, ValuesStayInRange) {
  float lo = 1, hi = -1, draw_hi = 0;
  for (int i = -300; i < 300; ++i) {
    for (int j = -40; j < 40; ++j) {
      float x = static_cast<float>(i) * 0.37f, z = static_cast<float>(j) * 0.91f;
      float n2 = noise::noise2(kSeed, x, z);
      float n3 = noise::fbm3(kSeed, x, z, x - z, 3);
      lo = std::min({lo, n2, n3});
      hi = std::max({hi, n2, n3});
      draw_hi = std::max(draw_hi, noise::hash01(kSeed, i, 0, j));
    }
  }
  EXPECT_GE(lo, -1.0f);
  EXPECT_LT(hi, 1.0f);
  EXPECT_LT(draw_hi, 1.0f);
  EXPECT_GT(draw_hi, 0.99f);
}

TEST(SurfaceHeight, StaysWithinTheTerrainBand) {
  int lo = 1000, hi = -1000;
  for (uint64_t seed : {uint64_t{0}, kSeed, ~uint64_t{0}}) {
    for (int x = -2000; x < 2000; x += 3) {
      for (int z = -600; z < 600; z += 7) {
        int h = voxel::worldgen::surface_height(seed, x, z);
        lo = std::min(lo, h);
        hi = std::max(hi, h);
      }
    }
  }
  EXPECT_GE(lo, 84);
  EXPECT_LE(hi, 116);
  EXPECT_LT(lo, 95);  // the terrain really varies
  EXPECT_GT(hi, 105);
  // The far ends of the coordinate range stay in the band too.
  for (int32_t x : {INT32_MIN, INT32_MAX, 0}) {
    int h = voxel::worldgen::surface_height(kSeed, x, INT32_MIN);
    EXPECT_GE(h, 84);
    EXPECT_LE(h, 116);
  }
}
