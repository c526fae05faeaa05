/*
 * Checks where structures go, without stamping a block: the sine and cosine routine, portal spots,
 * the home and spawn points, and village and city sites. Placement runs in stages, and the tests
 * follow them: a hashed draw gives a candidate, then ground and clearance tests decide whether it
 * is built, and the lists gather what is left within a radius. Pure helpers such as plot_ground_of
 * and clear_of_home are tested with tables at their limits, and the seeded functions are then
 * compared with those helpers. A few results are pinned as literal coordinates, so a change to the
 * draws fails even if it is consistent with itself.
 */
#include "voxel/structures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "base/num.hpp"
#include "voxel/noise.hpp"
#include "voxel/trig.hpp"
#include "voxel/worldgen.hpp"
#include "title_seed.hpp"

namespace st = voxel::structures;
namespace wg = voxel::worldgen;
namespace noise = voxel::noise;

namespace {

// Clearances are measured along the larger axis, so a keep-out zone is a square rather than a
// circle. The 64-bit parameters keep the differences of 32-bit block coordinates from overflowing.
int64_t chebyshev(int64_t ax, int64_t az, int64_t bx, int64_t bz) {
  return std::max(std::llabs(ax - bx), std::llabs(az - bz));
}
}  // namespace

// --- Sine and cosine

TEST(Trig, AgreesWithTheMathsLibraryToOneUlp) {
  int exact = 0, total = 0;
  for (int i = 0; i <= 100000; ++i) {
    float a = static_cast<float>(i) * (2.0f * std::numbers::pi_v<float> / 100000.0f);
    voxel::trig::SinCos sc = voxel::trig::sincos(a);
    // The reference is computed in double and only then rounded to float, which leaves its own
    // error far below the one step being tested.
    float ws = static_cast<float>(std::sin(static_cast<double>(a)));
    float wc = static_cast<float>(std::cos(static_cast<double>(a)));
    auto ulps = [](float p, float q) {
      // Neighbouring floats of the same sign have neighbouring bit patterns, so the difference
      // counts the representable steps between them. Widening the first operand makes the
      // subtraction 64-bit; with opposite signs it could overflow 32 bits.
      return std::abs(static_cast<int64_t>(std::bit_cast<int32_t>(p)) - std::bit_cast<int32_t>(q));
    };
    ASSERT_LE(ulps(sc.sin, ws), 1) << "angle " << a;
    ASSERT_LE(ulps(sc.cos, wc), 1) << "angle " << a;
    exact += sc.sin == ws && sc.cos == wc;
    ++total;
  }
  // With 100001 angles the limit is 9900099 / 100 = 99000, so at most 1000 angles may miss the
  // reference in either value.
  EXPECT_GT(exact, total * 99 / 100);  // correctly rounded nearly everywhere
}

TEST(Trig, FixedValuesAndNonFiniteAngles) {
  // The bits that every machine must produce, pinned.
  EXPECT_EQ(voxel::trig::sincos(0.0f).sin, 0.0f);
  EXPECT_EQ(voxel::trig::sincos(0.0f).cos, 1.0f);
  // Comparing bits leaves no tolerance: a result one step away would still pass the sweep above,
  // but it fails here.
  EXPECT_EQ(std::bit_cast<uint32_t>(voxel::trig::sincos(1.0f).sin), std::bit_cast<uint32_t>(0.84147096f));
  EXPECT_EQ(std::bit_cast<uint32_t>(voxel::trig::sincos(1.0f).cos), std::bit_cast<uint32_t>(0.5403023f));
  // Sine must be odd and cosine even to the last bit, so the sign of an angle may not lead to a
  // different rounding.
  EXPECT_EQ(voxel::trig::sincos(-2.5f).sin, -voxel::trig::sincos(2.5f).sin);
  EXPECT_EQ(voxel::trig::sincos(-2.5f).cos, voxel::trig::sincos(2.5f).cos);
  float nan = std::numeric_limits<float>::quiet_NaN();
  float inf = std::numeric_limits<float>::infinity();
  // A non-finite angle has to come back as NaN in both results. NaN compares unequal to itself, so
  // only isnan can check it.
  for (float a : {nan, inf, -inf}) {
    EXPECT_TRUE(std::isnan(voxel::trig::sincos(a).sin));
    EXPECT_TRUE(std::isnan(voxel::trig::sincos(a).cos));
  }
}

// --- Portals

TEST(Portals, SpotsLieInTheirRadiusBands) {
  // base is 220 + 380 * kind + 190 * index; kind 100 with index 3 gives 220 + 38000 + 570 = 38790.
  // Bands are 160 wide and start at least 190 apart, so they do not overlap.
  struct Spot { int32_t kind, index; double base; } spots[] = {
      {0, 0, 220}, {0, 1, 410}, {1, 0, 600}, {1, 1, 790}, {2, 0, 980}, {2, 1, 1170}, {100, 3, 38790}, {101, 3, 39170},
  };
  for (uint64_t seed = 0; seed < 300; ++seed) {
    for (const Spot& s : spots) {
      std::optional<st::ColumnXZ> p = st::portal_xz(seed * 7919 + 1, s.kind, s.index);
      ASSERT_TRUE(p);
      double r = std::hypot(static_cast<double>(p->x), static_cast<double>(p->z));
      // Truncating both coordinates pulls the point at most 1.5 blocks inwards.
      EXPECT_GE(r, s.base - 1.5) << "kind " << s.kind << " index " << s.index;
      // The upper limit needs no allowance, because truncation toward zero can only shorten the
      // radius.
      EXPECT_LT(r, s.base + 160.0) << "kind " << s.kind << " index " << s.index;
    }
  }
}

// Every peer recomputes these from the seed; they must never move.
TEST(Portals, TitleWorldSpots) {
  auto pairs = st::nether_portals(kTitleSeed);
  st::CellXYZ want[3][2] = {{{360, 105, -76}, {215, 96, -439}},
                            {{698, 105, -40}, {159, 98, -872}},
                            {{-50, 96, -1055}, {923, 96, 807}}};
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 2; ++i) EXPECT_EQ(pairs[k][i], want[k][i]) << "pair " << k << " spot " << i;
  auto ends = st::end_portals(kTitleSeed);
  EXPECT_EQ(ends[0], (st::CellXYZ{29582, 102, -71526}));
  EXPECT_EQ(ends[1], (st::CellXYZ{-69022, 100, -34730}));

  // The same sites from the draws themselves, with the maths library's sine and cosine
  // in double precision: within a block of the routine the game uses.
  for (uint64_t seed : {kTitleSeed, uint64_t{99}}) {
    uint64_t s = seed ^ 0x9047;
    struct Spot { int32_t kind, index; } spots[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {100, 3}, {101, 3}};
    for (const Spot& p : spots) {
      // Angle and radius take different hash slots, 2 * index and 2 * index + 1, so the two draws
      // of a spot are separate, and so are those of the two spots of a pair.
      double angle = noise::hash01(s, p.kind, 2 * p.index, 11) * (2.0f * std::numbers::pi_v<float>);
      double radius = noise::hash01(s, p.kind, 2 * p.index + 1, 23) * 160.0f + (220 + 380 * p.kind + 190 * p.index);
      st::ColumnXZ got = *st::portal_xz(seed, p.kind, p.index);
      // Truncation moves a coordinate by less than one block; the extra 0.01 covers the difference
      // between single and double precision.
      EXPECT_NEAR(got.x, std::cos(angle) * radius, 1.01) << p.kind << "," << p.index;
      EXPECT_NEAR(got.z, std::sin(angle) * radius, 1.01) << p.kind << "," << p.index;
    }
  }
}

TEST(Portals, OnlyTheEightSpotsExist) {
  // Kinds 0 to 2 take index 0 or 1, while 100 and 101 take only index 3. For the INT32_MAX pair
  // the radius formula would overflow 32 bits, so it has to be refused before the arithmetic.
  struct Case { int32_t kind, index; bool valid; } cases[] = {
      {0, 0, true},    {0, 1, true},    {2, 1, true},    {100, 3, true},  {101, 3, true},
      {0, 2, false},   {0, -1, false},  {3, 0, false},   {-1, 0, false},  {100, 0, false},
      {101, 2, false}, {102, 3, false}, {99, 3, false},  {INT32_MAX, INT32_MAX, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(st::portal_xz(kTitleSeed, c.kind, c.index).has_value(), c.valid) << c.kind << "," << c.index;
  }
}

TEST(Portals, HomeRectangleShift) {
  // The rectangle covers x -3..19 and z -3..15, edges included. A point inside moves by 40 on both
  // axes, so even the corner (-3, -3) lands outside at (37, 37); being outside on one axis is
  // enough to stay put.
  struct Case { st::ColumnXZ in, out; } cases[] = {
      {{10, 5}, {50, 45}}, {{20, 5}, {20, 5}},   {{10, 16}, {10, 16}}, {{-3, -3}, {37, 37}},
      {{19, 15}, {59, 55}}, {{-4, 0}, {-4, 0}}, {{0, -4}, {0, -4}},   {{-300, 200}, {-300, 200}},
  };
  for (const Case& c : cases) EXPECT_EQ(st::clear_of_home(c.in), c.out) << c.in.x << "," << c.in.z;
}

TEST(Portals, BasesStandOnTheGroundOrTheSea) {
  // The base is the ground height, but not less than 96, so a site over low ground or water is
  // raised to that level.
  struct Case { int32_t ground, base; } cases[] = {{90, 96}, {95, 96}, {96, 96}, {97, 97}, {130, 130}};
  for (const Case& c : cases) EXPECT_EQ(st::portal_base_y(c.ground), c.base);

  for (uint64_t seed : {kTitleSeed, uint64_t{1}, uint64_t{0xFEEDull}}) {
    auto pairs = st::nether_portals(seed);
    auto ends = st::end_portals(seed);
    auto spots = st::portal_spots_xz(seed);
    for (int32_t k = 0; k < 3; ++k) {
      for (int32_t i = 0; i < 2; ++i) {
        st::CellXYZ p = pairs[k][i];
        EXPECT_EQ((st::ColumnXZ{p.x, p.z}), *st::portal_xz(seed, k, i));
        // The nether base is read under the opening, one column toward +x.
        EXPECT_EQ(p.y, std::max(wg::surface_height(seed, p.x + 1, p.z), 96));
        // The flat list holds the three nether pairs at 0..5 and the two end portals at 6 and 7,
        // so pair 2, spot 1 is entry 5.
        EXPECT_EQ(spots[2 * k + i], (st::ColumnXZ{p.x, p.z}));
      }
    }
    for (int32_t i = 0; i < 2; ++i) {
      st::ColumnXZ circle = *st::portal_xz(seed, 100 + i, 3);
      // End portals reuse the circle draw, doubled and shifted by 900: a circle x of 14341 becomes
      // 900 + 28682 = 29582.
      EXPECT_EQ(ends[i].x, 900 + 2 * circle.x);
      EXPECT_EQ(ends[i].z, 900 + 2 * circle.z);
      // Unlike the nether base, this one is read in the portal's own column, which is the centre
      // of the pad.
      EXPECT_EQ(ends[i].y, std::max(wg::surface_height(seed, ends[i].x, ends[i].z), 96));
      EXPECT_EQ(spots[6 + i], (st::ColumnXZ{ends[i].x, ends[i].z}));
    }
  }
}

TEST(Portals, SkyIslandsFloatBesideTheirEndPortals) {
  auto ends = st::end_portals(kTitleSeed);
  for (unsigned i = 0; i < 2; ++i) {
    std::optional<st::CellXYZ> island = st::sky_island(kTitleSeed, i);
    ASSERT_TRUE(island);
    EXPECT_EQ(*island, (st::CellXYZ{ends[i].x + 60, 200, ends[i].z + 60}));
  }
  // The largest unsigned value is what an index of -1 turns into, so it has to be refused like 2
  // or 3.
  for (unsigned bad : {2u, 3u, 100u, std::numeric_limits<unsigned>::max()}) {
    EXPECT_FALSE(st::sky_island(kTitleSeed, bad)) << bad;
  }
}

TEST(Portals, HomeAndSpawnOnTheLevelledGround) {
  // The ground is the surface height clamped to 97..232: 84 is raised to 97 and 240 is cut to 232.
  struct Case { int32_t surface, ground; } cases[] = {{84, 97}, {95, 97}, {97, 97}, {110, 110}, {232, 232}, {240, 232}};
  for (const Case& c : cases) EXPECT_EQ(st::home_ground_of(c.surface), c.ground) << c.surface;
  // Feet stand one above the ground block, and the .5 puts them in the middle of a column, so
  // ground 97 gives y 98.
  EXPECT_EQ(st::home_pos_on(97), (st::FeetPos{4.5f, 98.0f, 5.5f}));
  EXPECT_EQ(st::home_pos_on(232), (st::FeetPos{4.5f, 233.0f, 5.5f}));
  EXPECT_EQ(st::spawn_pos_on(97), (st::FeetPos{5.5f, 98.0f, 10.5f}));

  for (uint64_t seed : {kTitleSeed, uint64_t{3}, uint64_t{0xABCDEFull}}) {
    int32_t g = st::home_ground(seed);
    // Home and spawn share one sample, the column (8, 8), so both stand on the same level.
    EXPECT_EQ(g, std::clamp(wg::surface_height(seed, 8, 8), 97, 232));
    EXPECT_EQ(st::home_pos(seed), st::home_pos_on(g));
    EXPECT_EQ(st::spawn_pos(seed), st::spawn_pos_on(g));
  }
}

// --- Settlement sites

TEST(Settlements, VillageChanceIsHigherAroundTheOrigin) {
  // The higher chance holds when both cell coordinates are within -1..1. The pair (-2, 1) fails on
  // one axis and gets the lower chance.
  struct Case { int32_t cx, cz; float chance; } cases[] = {
      {0, 0, 0.8f}, {1, 1, 0.8f}, {-1, -1, 0.8f}, {1, -1, 0.8f}, {-1, 0, 0.8f},
      {2, 0, 0.3f}, {-2, 1, 0.3f}, {0, 2, 0.3f}, {0, -2, 0.3f}, {50, -50, 0.3f},
  };
  for (const Case& c : cases) EXPECT_EQ(st::village_chance(c.cx, c.cz), c.chance) << c.cx << "," << c.cz;

  // Measured over many seeds; cells far enough out that no centre is rejected at the origin.
  int inner = 0, outer = 0, city = 0;
  const int seeds = 4000;
  for (int i = 0; i < seeds; ++i) {
    // The odd multiplier gives each i a different seed and spreads them over all 64 bits, wrapping
    // on overflow by design.
    uint64_t seed = static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull;
    inner += st::village_candidate(seed, 1, -1).has_value();
    outer += st::village_candidate(seed, 2, 0).has_value();
    city += st::city_candidate(seed, 3, 2).has_value();
  }
  // Over 4000 seeds the standard deviation of such a share is below 0.008, so 0.03 allows about
  // four of them. The seeds are fixed, so the outcome does not vary between runs.
  EXPECT_NEAR(inner / double(seeds), 0.8, 0.03);
  EXPECT_NEAR(outer / double(seeds), 0.3, 0.03);
  EXPECT_NEAR(city / double(seeds), 0.34, 0.03);
}

TEST(Settlements, CentresLieInsideTheirCells) {
  for (int32_t cz = -6; cz <= 6; ++cz) {
    for (int32_t cx = -6; cx <= 6; ++cx) {
      if (auto v = st::village_candidate(kTitleSeed, cx, cz)) {
        // The margin is the same at both edges, since 383 - 349 = 34, and is wider than the 26
        // blocks a village reaches. A city keeps 72 for a reach of 56. This is why a column needs
        // to look only at its own cell's candidate.
        EXPECT_GE(v->x - cx * 384, 34);
        EXPECT_LE(v->x - cx * 384, 349);
        EXPECT_GE(v->z - cz * 384, 34);
        EXPECT_LE(v->z - cz * 384, 349);
      }
      if (auto c = st::city_candidate(kTitleSeed, cx, cz)) {
        EXPECT_GE(c->x - cx * 1408, 72);
        EXPECT_LE(c->x - cx * 1408, 1335);
        EXPECT_GE(c->z - cz * 1408, 72);
        EXPECT_LE(c->z - cz * 1408, 1335);
      }
    }
  }
}

// Centres next to the origin are rejected: below 64 (villages) or 300 (cities) Chebyshev.
// Over enough seeds the nearest centre found in the origin's cell lies exactly on the
// limit: nothing nearer is ever kept, and the limit itself is.
TEST(Settlements, NoCentreNextToTheOrigin) {
  // The starting value is the largest one, so if no candidate turned up at all, the comparisons
  // with 64 and 300 would fail rather than pass by default.
  int64_t nearest_village = INT64_MAX, nearest_city = INT64_MAX;
  for (uint64_t seed = 0; seed < 400000; ++seed) {
    if (auto v = st::village_candidate(seed, 0, 0))
      nearest_village = std::min<int64_t>(nearest_village, std::max(std::abs(v->x), std::abs(v->z)));
    if (auto c = st::city_candidate(seed, 0, 0))
      nearest_city = std::min<int64_t>(nearest_city, std::max(std::abs(c->x), std::abs(c->z)));
  }
  EXPECT_EQ(nearest_village, 64);
  EXPECT_EQ(nearest_city, 300);
}

TEST(Settlements, FootprintEdges) {
  // A village is a square of reach 26 with its corners cut where |dx| + |dz| exceeds 39: (20, 19)
  // is in, (20, 20) is out. A city is a plain square of reach 56.
  struct Case { int64_t dx, dz; bool village, city; } cases[] = {
      {0, 0, true, true},     {26, 13, true, true},   {26, 14, false, true}, {27, 0, false, true},
      {-26, -13, true, true}, {13, -26, true, true},  {0, 26, true, true},   {0, 27, false, true},
      {20, 19, true, true},   {20, 20, false, true},  {56, 56, false, true}, {57, 0, false, false},
      {-56, -56, false, true}, {0, -57, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(st::in_village_footprint(c.dx, c.dz), c.village) << c.dx << "," << c.dz;
    EXPECT_EQ(st::in_city_footprint(c.dx, c.dz), c.city) << c.dx << "," << c.dz;
  }
  // The column tests use the candidate of the column's own cell; a footprint never leaves it.
  int villages = 0, cities = 0;
  for (int32_t cz = -4; cz <= 4; ++cz) {
    for (int32_t cx = -4; cx <= 4; ++cx) {
      if (auto v = st::village_candidate(kTitleSeed, cx, cz)) {
        ++villages;
        EXPECT_TRUE(st::in_village(kTitleSeed, v->x + 26, v->z + 13));
        EXPECT_TRUE(st::in_village(kTitleSeed, v->x - 13, v->z - 26));
        EXPECT_FALSE(st::in_village(kTitleSeed, v->x + 26, v->z + 14));
        EXPECT_FALSE(st::in_village(kTitleSeed, v->x + 27, v->z));
      }
      if (auto c = st::city_candidate(kTitleSeed, cx, cz)) {
        ++cities;
        EXPECT_TRUE(st::in_city(kTitleSeed, c->x + 56, c->z - 56));
        EXPECT_FALSE(st::in_city(kTitleSeed, c->x + 57, c->z));
        EXPECT_FALSE(st::in_city(kTitleSeed, c->x, c->z - 57));
      }
    }
  }
  EXPECT_GT(villages, 10);
  EXPECT_GT(cities, 10);
}

TEST(Settlements, FlatGroundTest) {
  using H = std::array<int32_t, 9>;
  auto flat = [](int32_t h) { H a; a.fill(h); return a; };
  // The centre sample, index 4, becomes the ground height, clamped at 228. A plot is refused if
  // the centre is below 98, if highest minus lowest exceeds the tolerance, or if a sample is below
  // the limit: 90 and 106 with tolerance 16 still pass.
  struct Case { H heights; int32_t tolerance, lowest; std::optional<int32_t> ground; } cases[] = {
      {flat(97), 7, 93, std::nullopt},               // the centre must be at least 98
      {flat(98), 7, 93, 98},
      {flat(240), 7, 93, 228},                       // clamped
      {{98, 98, 98, 98, 105, 98, 98, 98, 98}, 7, 93, 105},   // spread of exactly the tolerance
      {{98, 98, 98, 98, 106, 98, 98, 98, 98}, 7, 93, std::nullopt},
      {{93, 100, 100, 100, 100, 100, 100, 100, 100}, 7, 93, 100},  // lowest sample may equal the limit
      {{100, 100, 100, 100, 100, 100, 100, 100, 92}, 7, 93, std::nullopt},
      {{90, 106, 100, 100, 100, 100, 100, 100, 100}, 16, 90, 100},  // the city limits
      {{89, 100, 100, 100, 100, 100, 100, 100, 100}, 16, 90, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(st::plot_ground_of(c.heights, c.tolerance, c.lowest), c.ground);

  // The seeded version samples the centre, the edge midpoints and the corners.
  for (int32_t i = 0; i < 40; ++i) {
    // The steps lead from negative to positive coordinates on both axes and land on different
    // offsets, so the samples cover varied terrain and both signs.
    int32_t x = i * 97 - 1500, z = i * 61 - 900;
    H heights;
    for (int32_t j = -1; j <= 1; ++j)
      for (int32_t k = -1; k <= 1; ++k) heights[(j + 1) * 3 + (k + 1)] = wg::surface_height(kTitleSeed, x + k * 20, z + j * 20);
    EXPECT_EQ(st::plot_ground(kTitleSeed, x, z, 20, 7, 93), st::plot_ground_of(heights, 7, 93)) << x << "," << z;
  }
}

TEST(Settlements, BuiltSitesKeepTheirClearances) {
  auto spots = st::portal_spots_xz(kTitleSeed);
  auto villages = st::villages_near(kTitleSeed, 3000);
  // Cities are gathered from a wider radius than villages, so a city just past the villages' 3000
  // is still compared with those near the edge.
  auto cities = st::cities_near(kTitleSeed, 4500);
  ASSERT_GT(villages.size(), 10u);
  ASSERT_GT(cities.size(), 2u);
  for (const st::Settlement& v : villages) {
    EXPECT_GE(v.y, 98);
    EXPECT_LE(v.y, 228);
    // Asking the cell directly must give the same village as the list; floor_div finds the right
    // cell for negative coordinates too.
    EXPECT_EQ(st::village_at(kTitleSeed, base::num::floor_div(v.x, 384), base::num::floor_div(v.z, 384)), v);
    for (const st::ColumnXZ& p : spots) EXPECT_GE(chebyshev(p.x, p.z, v.x, v.z), 42);
    for (const st::Settlement& c : cities) EXPECT_GE(chebyshev(c.x, c.z, v.x, v.z), 90);
  }
  for (const st::Settlement& c : cities) {
    for (const st::ColumnXZ& p : spots) EXPECT_GE(chebyshev(p.x, p.z, c.x, c.z), 72);
  }
}

// A candidate that is not built still counts as settlement ground.
TEST(Settlements, FootprintTestsIgnoreTheSiteTests) {
  int rejected = 0;
  for (int32_t cz = -8; cz <= 8; ++cz) {
    for (int32_t cx = -8; cx <= 8; ++cx) {
      auto candidate = st::village_candidate(kTitleSeed, cx, cz);
      // Only cells with a candidate that was then refused are of interest. For those village_at is
      // empty, yet in_village must still say yes.
      if (!candidate || st::village_at(kTitleSeed, cx, cz)) continue;
      ++rejected;
      EXPECT_TRUE(st::in_village(kTitleSeed, candidate->x, candidate->z));
    }
  }
  EXPECT_GT(rejected, 0);
}

TEST(Settlements, ClearanceDistances) {
  // A site is clear when the larger of the two axis distances reaches the clearance: (60, 90)
  // passes 90, while (-89, 89) fails although its straight-line distance is about 126.
  struct Case { int64_t dx, dz, clearance; bool clear; } cases[] = {
      {89, 0, 90, false}, {90, 0, 90, true},  {-89, 89, 90, false}, {0, -90, 90, true}, {60, 90, 90, true},
      {41, 41, 42, false}, {42, 5, 42, true}, {71, -71, 72, false}, {-72, 0, 72, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(st::keeps_clear(1000, -500, 1000 + c.dx, -500 + c.dz, c.clearance), c.clear) << c.dx << "," << c.dz;
  }
}

// Finds villages that a city removes, by scanning seeds; a city 89 blocks away removes a
// village and one 90 blocks away leaves it.
TEST(Settlements, CitiesRemoveVillagesCloserThan90) {
  int removed = 0, kept_near = 0;
  for (uint64_t seed = 1; seed < 120 && (removed < 3 || kept_near < 1); ++seed) {
    for (const st::Settlement& c : st::cities_near(seed, 6000)) {
      // A window of 120 either side is 240 wide, less than one 384-block cell, so it touches at
      // most two cells per axis.
      int32_t vcz0 = base::num::floor_div(c.z - 120, 384), vcz1 = base::num::floor_div(c.z + 120, 384);
      int32_t vcx0 = base::num::floor_div(c.x - 120, 384), vcx1 = base::num::floor_div(c.x + 120, 384);
      for (int32_t vz = vcz0; vz <= vcz1; ++vz) {
        for (int32_t vx = vcx0; vx <= vcx1; ++vx) {
          auto v = st::village_candidate(seed, vx, vz);
          if (!v) continue;
          int64_t d = chebyshev(c.x, c.z, v->x, v->z);
          // Below 90 the village must be gone. From 90 to 120 its absence proves nothing, since
          // the ground or a portal may have ruled it out, so only villages that were built are
          // counted.
          if (d < 90) {
            EXPECT_FALSE(st::village_at(seed, vx, vz)) << "seed " << seed;
            ++removed;
          } else if (d <= 120 && st::village_at(seed, vx, vz)) {
            ++kept_near;
          }
        }
      }
    }
  }
  EXPECT_GT(removed, 0);
  EXPECT_GT(kept_near, 0);
}

TEST(Settlements, TitleWorldSites) {
  // Each entry is x, z and then the ground height. The comparison includes the order, so a changed
  // scan order fails as well.
  std::vector<st::Settlement> villages = {
      {1633, -1296, 98}, {1288, -874, 104}, {-1283, -442, 98}, {1794, -502, 101}, {-124, -154, 103},
      {94, -343, 103},   {659, -274, 106},  {-348, 704, 101},  {210, 677, 99},    {548, 731, 106},
      {-1814, 943, 99},  {-78, 1019, 107},  {45, 974, 101},    {476, 1071, 99},   {701, 1746, 99},
      {1289, 1995, 100}};
  std::vector<st::Settlement> cities = {{1171, -218, 103}, {-447, 1853, 98}, {492, 2263, 102}, {1117, 2916, 101}};
  EXPECT_EQ(st::villages_near(kTitleSeed, 2000), villages);
  EXPECT_EQ(st::cities_near(kTitleSeed, 3000), cities);
}

TEST(Settlements, ListsNearTheOrigin) {
  EXPECT_TRUE(st::villages_near(kTitleSeed, 0).empty());
  EXPECT_TRUE(st::villages_near(kTitleSeed, -5).empty());
  EXPECT_TRUE(st::cities_near(kTitleSeed, -1).empty());
  // The smallest int32_t has no positive counterpart, so bounds worked out by negating the radius
  // would overflow; it must be caught as a negative radius first.
  EXPECT_TRUE(st::cities_near(kTitleSeed, std::numeric_limits<int32_t>::min()).empty());
  auto villages = st::villages_near(kTitleSeed, 2000);
  ASSERT_FALSE(villages.empty());
  for (size_t i = 0; i < villages.size(); ++i) {
    EXPECT_LE(std::abs(villages[i].x), 2000);
    EXPECT_LE(std::abs(villages[i].z), 2000);
    if (i == 0) continue;
    // Rows of cells from -z to +z, each from -x to +x.
    auto cell = [](const st::Settlement& s) {
      return std::pair{base::num::floor_div(s.z, 384), base::num::floor_div(s.x, 384)};
    };
    // The pair puts the z cell first, so rows are compared before columns. The strict comparison
    // also rules out two entries from one cell.
    EXPECT_LT(cell(villages[i - 1]), cell(villages[i]));
  }
  // A smaller radius gives the subset within it.
  auto inner = st::villages_near(kTitleSeed, 700);
  size_t within = std::count_if(villages.begin(), villages.end(),
                                [](const st::Settlement& s) { return std::abs(s.x) <= 700 && std::abs(s.z) <= 700; });
  EXPECT_EQ(inner.size(), within);
}
