/*
 * Checks city generation on two levels: the pure layout functions (plots, roads, lamps) and the
 * blocks that stamping leaves in the world. The block tests share one area, built on first use
 * from the first city near the test seed, and read it at offsets from the city's centre and its
 * ground height g. Each chunk column is stamped separately, so a building that crosses a column
 * border must still join up when read back. The last two tests cover a city on very high ground
 * and the animals placed in the pens.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <utility>
#include <vector>

#include "base/assert.hpp"
#include "structures_area.hpp"
#include "voxel/block.hpp"
#include "voxel/noise.hpp"
#include "voxel/structures.hpp"
#include "voxel/structures_city.hpp"
#include "voxel/structures_spawns.hpp"
#include "voxel/structures_stamp.hpp"
#include "voxel/worldgen.hpp"
#include "title_seed.hpp"

namespace id = voxel::block;
namespace st = voxel::structures;
using structures_test::Area;
using structures_test::fill_flat;

namespace {


// The shared area and the tests that use it all take the front city, so their offsets refer to the
// same centre and ground.
st::Settlement first_city() {
  auto cities = st::cities_near(kSeed, 3000);
  QV_ASSERT(!cities.empty() && "the test seed has cities");
  return cities.front();
}

// Rock up to 150 makes the cleared space visible: it ends at g + 23.
const Area& city_area() {
  // Built once and then only read, so the tests can share it in any order. The margin of 60 goes
  // past the square's half width of 56, which lets the tests look at untouched rock beside it.
  // Equal stone and water tops mean fill_flat places no water.
  static const Area area = [] {
    const st::Settlement c = first_city();
    return Area(c.x - 60, c.z - 60, c.x + 60, c.z + 60, [](int32_t cx, int32_t cz, std::span<uint8_t> blocks) {
      fill_flat(blocks, 150, 150);
      st::stamp_settlements(kSeed, cx, cz, blocks);
    });
  }();
  return area;
}

}  // namespace

TEST(CityLayout, PlotTableAndAssignment) {
  // Plots form a 6 x 6 grid with centres 18 apart, starting at -45. Plot 7 is row 1, column 1, so
  // both offsets are -45 + 18 = -27; plot 21 is row 3, column 3, giving -45 + 54 = 9.
  EXPECT_EQ(st::CITY_PLOTS[0].dx, -45);
  EXPECT_EQ(st::CITY_PLOTS[0].dz, -45);
  EXPECT_EQ(st::CITY_PLOTS[7].dx, -27);
  EXPECT_EQ(st::CITY_PLOTS[7].dz, -27);
  EXPECT_EQ(st::CITY_PLOTS[21].dx, 9);
  EXPECT_EQ(st::CITY_PLOTS[21].dz, 9);
  EXPECT_EQ(st::CITY_PLOTS[35].dx, 45);
  int houses = 0;
  for (int32_t i = 0; i < 36; ++i) houses += st::city_building(i) == st::CityBuilding::House;
  // The other seven are two pens, two stalls, the tower, the blacksmith and the well: 36 - 7 = 29.
  EXPECT_EQ(houses, 29);
  EXPECT_EQ(st::city_building(14), st::CityBuilding::Tower);
  EXPECT_EQ(st::city_building(15), st::CityBuilding::Stall);
  EXPECT_EQ(st::city_building(20), st::CityBuilding::Stall);
  EXPECT_EQ(st::city_building(0), st::CityBuilding::Pen);
}

TEST(CityLayout, RoadsAndLampCrossings) {
  struct Road { int32_t d; bool road; } roads[] = {
      {53, true}, {54, true}, {55, true}, {56, false}, {9, false}, {17, true}, {18, true}, {19, true},
      {0, true},  {1, true},  {2, false}, {-1, true},  {-9, false}, {-17, true}, {-55, true}, {-56, false}};
  for (Road r : roads) {
    // Offset 9 is a plot centre and lies on no road, so the answer depends on r.d alone. Roads are
    // three wide around multiples of 18: 17 to 19 is road, and the last one ends at 55.
    EXPECT_EQ(st::is_city_road(r.d, 9), r.road) << "x offset " << r.d;
    EXPECT_EQ(st::is_city_road(9, r.d), r.road) << "z offset " << r.d;
  }
  struct Lamp { int32_t dx, dz; bool lamp; } lamps[] = {
      {0, 0, false}, {18, 18, true}, {-54, -54, true}, {54, -18, true}, {18, 0, false}, {-36, -54, false}};
  // A lamp needs an even number of 18-block steps in total: (54, -18) gives 36 / 18 = 2, while
  // (18, 0) gives 1. The centre is even too but stays free.
  for (Lamp l : lamps) EXPECT_EQ(st::has_street_lamp(l.dx, l.dz), l.lamp) << l.dx << "," << l.dz;
}

TEST(City, LevelledSquareRoadsAndLamps) {
  const st::Settlement c = first_city();
  const Area& area = city_area();
  const int32_t g = c.y;
  // Runs two blocks past the square on each side, so a clearing that is too wide fails as surely
  // as one that is too narrow. The stone expected at g + 24 also requires g to be at most 126, as
  // the rock ends at 150.
  for (int32_t dz = -58; dz <= 58; ++dz) {
    for (int32_t dx = -58; dx <= 58; ++dx) {
      const bool inside = std::abs(dx) <= 56 && std::abs(dz) <= 56;
      ASSERT_EQ(area.at(c.x + dx, g + 23, c.z + dz), inside ? id::AIR : id::STONE) << dx << "," << dz;
      ASSERT_EQ(area.at(c.x + dx, g + 24, c.z + dz), id::STONE);
      if (inside && st::is_city_road(dx, dz)) {
        ASSERT_EQ(area.at(c.x + dx, g, c.z + dz), id::COBBLESTONE) << dx << "," << dz;
      }
      // A ring cell that counts as road is left to the cobblestone check above.
      if (inside && (std::abs(dx) == 56 || std::abs(dz) == 56) && !st::is_city_road(dx, dz)) {
        ASSERT_EQ(area.at(c.x + dx, g, c.z + dz), id::GRASS) << "the outermost ring " << dx << "," << dz;
      }
    }
  }
  int lamps = 0;
  for (int32_t dz = -54; dz <= 54; dz += 18) {
    for (int32_t dx = -54; dx <= 54; dx += 18) {
      // Of the 7 x 7 crossings 25 have an even sum (4 x 4 with both steps odd, 3 x 3 with both
      // even), and dropping the centre leaves 24. Comparing the remainder with 0 also works for
      // negative sums, where an odd one gives -1.
      const bool lamp = ((dx + dz) / 18) % 2 == 0 && !(dx == 0 && dz == 0);
      lamps += lamp;
      EXPECT_EQ(area.at(c.x + dx, g + 1, c.z + dz), lamp ? id::FENCE : id::AIR) << dx << "," << dz;
      EXPECT_EQ(area.at(c.x + dx, g + 2, c.z + dz), lamp ? id::FENCE : id::AIR);
      EXPECT_EQ(area.at(c.x + dx, g + 3, c.z + dz), lamp ? id::TORCH : id::AIR);
    }
  }
  EXPECT_EQ(lamps, 24);
}

TEST(City, TowerAndBlacksmith) {
  const st::Settlement c = first_city();
  const Area& area = city_area();
  const int32_t g = c.y;
  // Tower on plot (-9, -9), its door in the +x wall.
  {
    const int32_t px = c.x - 9, pz = c.z - 9;
    EXPECT_EQ(area.at(px, g + 13, pz), id::FENCE);
    EXPECT_EQ(area.at(px, g + 14, pz), id::FENCE);
    EXPECT_EQ(area.at(px, g + 15, pz), id::FLAG) << "the flag tops the tower";
    EXPECT_EQ(area.at(px, g + 16, pz), id::AIR);
    EXPECT_EQ(area.at(px + 3, g + 1, pz), id::AIR);
    EXPECT_EQ(area.at(px + 3, g + 2, pz), id::AIR);
    EXPECT_EQ(area.at(px + 3, g + 3, pz), id::STONE_BRICK);
    EXPECT_EQ(area.at(px - 3, g + 1, pz), id::STONE_BRICK);
    for (int32_t y : {g + 4, g + 8}) {
      EXPECT_EQ(area.at(px - 3, y, pz), id::GLASS);
      EXPECT_EQ(area.at(px + 3, y, pz), id::GLASS);
      EXPECT_EQ(area.at(px, y, pz - 3), id::GLASS);
      EXPECT_EQ(area.at(px, y, pz + 3), id::GLASS);
    }
    EXPECT_EQ(area.at(px, g, pz), id::COBBLESTONE);
    EXPECT_EQ(area.at(px + 1, g + 11, pz + 1), id::AIR);
    // The single gap in the roof is where the ladder comes through: the ladder check below runs up
    // to g + 12, the roof's own layer.
    int roof_openings = 0;
    for (int32_t z = pz - 3; z <= pz + 3; ++z) {
      for (int32_t x = px - 3; x <= px + 3; ++x) {
        roof_openings += area.at(x, g + 12, z) != id::STONE_BRICK;
        const bool rim = x == px - 3 || x == px + 3 || z == pz - 3 || z == pz + 3;
        const bool torch = (x == px - 3 && z == pz - 3) || (x == px + 3 && z == pz + 3);
        // Torches on two opposite corners take precedence over the alternating rim. The pattern
        // follows world coordinates, not tower offsets: with px + pz even, the corner at (+3, -3)
        // is cobblestone, with px + pz odd it is air.
        uint8_t crown = torch ? id::TORCH : rim && (x + z) % 2 == 0 ? id::COBBLESTONE : id::AIR;
        if (x == px && z == pz) crown = id::FENCE;
        EXPECT_EQ(area.at(x, g + 13, z), crown) << x - px << "," << z - pz;
      }
    }
    EXPECT_EQ(roof_openings, 1);
    for (int32_t y = g + 1; y <= g + 12; ++y) EXPECT_EQ(area.at(px - 2, y, pz), id::LADDER) << y - g;
  }
  // Blacksmith on plot (-27, -27): 9 x 7 columns, door toward +x.
  {
    const int32_t px = c.x - 27, pz = c.z - 27;
    // Looks one block beyond the 9 x 7 footprint on every side, so an overhanging roof fails too.
    for (int32_t dz = -4; dz <= 4; ++dz) {
      for (int32_t dx = -5; dx <= 5; ++dx) {
        const bool inside = std::abs(dx) <= 4 && std::abs(dz) <= 3;
        const uint8_t roof = area.at(px + dx, g + 4, pz + dz);
        EXPECT_EQ(roof == id::STONE_BRICK, inside) << dx << "," << dz;
      }
    }
    for (int32_t dz = -1; dz <= 1; ++dz) {
      EXPECT_EQ(area.at(px + 4, g + 1, pz + dz), id::AIR) << "door";
      EXPECT_EQ(area.at(px + 4, g + 2, pz + dz), id::AIR) << "door";
      EXPECT_EQ(area.at(px + 4, g + 3, pz + dz), id::COBBLESTONE) << "lintel";
    }
    EXPECT_EQ(area.at(px + 4, g + 1, pz - 2), id::COBBLESTONE);
    EXPECT_EQ(area.at(px + 4, g + 2, pz + 3), id::STONE_BRICK) << "corner";
    EXPECT_EQ(area.at(px - 4, g + 2, pz), id::GLASS);
    EXPECT_EQ(area.at(px, g + 2, pz - 3), id::GLASS);
    EXPECT_EQ(area.at(px, g + 2, pz + 3), id::GLASS);
    EXPECT_EQ(area.at(px - 4, g + 1, pz), id::COBBLESTONE);
    EXPECT_EQ(area.at(px + 1, g, pz), id::STONE) << "floor";
    EXPECT_EQ(area.at(px - 3, g + 1, pz - 1), id::FURNACE);
    EXPECT_EQ(area.at(px - 3, g + 1, pz + 1), id::FURNACE);
    EXPECT_EQ(area.at(px, g + 1, pz), id::IRON_BLOCK);
    EXPECT_EQ(area.at(px - 3, g + 1, pz + 2), id::CHEST);
    EXPECT_EQ(area.at(px - 3, g + 1, pz - 2), id::TORCH);
    EXPECT_EQ(area.at(px - 3, g + 5, pz), id::COBBLESTONE);
    EXPECT_EQ(area.at(px - 3, g + 6, pz), id::COBBLESTONE);
    EXPECT_EQ(area.at(px - 3, g + 7, pz), id::AIR);
  }
}

TEST(City, HousesPensAndWell) {
  const st::Settlement c = first_city();
  const Area& area = city_area();
  const int32_t g = c.y;
  for (int32_t i = 0; i < 36; ++i) {
    if (st::city_building(i) != st::CityBuilding::House) continue;
    SCOPED_TRACE(testing::Message() << "plot " << i);
    const auto [dx, dz] = st::CITY_PLOTS[i];
    const int32_t px = c.x + dx, pz = c.z + dz;
    // Repeats the draw that shapes the house, so the seed mix, the 80 + i and the bit ranges must
    // stay in step with the stamping code. For h = 437: 437 % 3 = 2 gives ax = 4, 109 % 3 = 1
    // gives az = 3, 27 % 5 = 2 picks style 2, and 3 & 3 picks furniture 3.
    const uint64_t h = voxel::noise::hash3(kSeed ^ 0x5e77, px, 80 + i, pz);
    const int32_t ax = 2 + static_cast<int32_t>(h % 3), az = 2 + static_cast<int32_t>((h >> 2) % 3);
    const st::HouseStyle style = st::HOUSE_STYLES[(h >> 4) % 5];
    const st::Facing f = st::facing_toward_centre(dx, dz);
    EXPECT_EQ(area.at(px - ax, g + 2, pz - az), style.corner);
    EXPECT_EQ(area.at(px + ax, g + 3, pz + az), style.corner);
    // With f = (1, 0) the door is at (px + ax, pz) and the window at (px - ax, pz), each in the
    // middle of its wall.
    EXPECT_EQ(area.at(px + f.fx * ax, g + 1, pz + f.fz * az), id::AIR) << "door toward the centre";
    EXPECT_EQ(area.at(px - f.fx * ax, g + 2, pz - f.fz * az), id::GLASS) << "window opposite";
    EXPECT_EQ(area.at(px + ax - 1, g + 1, pz + az - 1), st::FURNITURE[(h >> 7) & 3]);
    // Even the widest house, ax = 4, reaches only px + 4, and the next road starts at px + 8.
    EXPECT_EQ(area.at(px + ax + 1, g + 1, pz), id::AIR) << "room to the road";
  }
  // The two pens open toward the centre.
  struct Pen { int32_t dx, dz, gate_dx; } pens[] = {{45, 45, -5}, {-45, -45, 5}};
  for (Pen p : pens) {
    const int32_t px = c.x + p.dx, pz = c.z + p.dz;
    int fences = 0;
    for (int32_t z = pz - 4; z <= pz + 4; ++z) {
      for (int32_t x = px - 5; x <= px + 5; ++x) fences += area.at(x, g + 1, z) == id::FENCE;
    }
    // The fence outline of an 11 x 9 pen: two full sides of 11, two of 7 between them, less the
    // gate. The scan includes the interior, so a stray fence there would also break the count.
    EXPECT_EQ(fences, 2 * 11 + 2 * 7 - 1);
    EXPECT_EQ(area.at(px + p.gate_dx, g + 1, pz), id::GATE_CLOSED);
    EXPECT_EQ(area.at(px - 4, g + 1, pz - 3), id::STRAW);
  }
  EXPECT_EQ(area.at(c.x + 9, g, c.z + 9), id::WATER) << "the well";
  EXPECT_EQ(area.at(c.x + 9, g + 5, c.z + 9), id::TORCH);
  for (auto [mx, mz] : {std::pair{c.x + 9, c.z - 9}, std::pair{c.x - 9, c.z + 9}}) {
    EXPECT_EQ(area.at(mx + 1, g + 1, mz - 1), id::PUMPKIN) << "market stall";
    EXPECT_EQ(area.at(mx + 2, g + 2, mz + 2), id::FENCE) << "market stall";
  }
}

TEST(City, HighestGroundStaysInsideTheWorld) {
  // A city on ground 228 around (0, 0), stamped chunk by chunk straight from the layout.
  const st::Settlement c{0, 0, 228};
  // Calling stamp_city directly skips the choice of a site, so the ground height can be set by
  // hand. Rock up to 255 makes the top of the clearing visible: 228 + 23 = 251 is the last air and
  // 252 is stone again.
  const Area area(-60, -60, 60, 60, [&c](int32_t cx, int32_t cz, std::span<uint8_t> blocks) {
    fill_flat(blocks, 255, 255);
    st::ColumnCells cells(blocks, cx, cz);
    st::stamp_city(cells, kSeed, c);
  });
  EXPECT_EQ(area.at(-9, 243, -9), id::FLAG);
  EXPECT_EQ(area.at(-9, 252, -9), id::STONE) << "above the cleared space";
  for (int32_t y = 229; y <= 251; ++y) EXPECT_EQ(area.at(30, y, 0), id::AIR) << y;
  EXPECT_EQ(area.at(30, 252, 0), id::STONE);
  EXPECT_EQ(area.at(57, 240, 0), id::STONE) << "outside the square";
}

TEST(SettlementAnimals, ThreeInsideEveryPen) {
  const auto animals = st::settlement_animal_spawns(kSeed);
  const auto villages = st::villages_near(kSeed, 2000);
  const auto cities = st::cities_near(kSeed, 3000);
  // One pen per village and two per city, three animals each. This has to be an ASSERT, because
  // the loop below indexes pens by i / 3 and relies on the sizes matching.
  ASSERT_EQ(animals.size(), 3 * villages.size() + 6 * cities.size());
  // Every pen centre with its half extents, in the order the animals come.
  struct PenSite { int32_t px, pz, ex, ez, g; };
  std::vector<PenSite> pens;
  for (const auto& v : villages) pens.push_back({v.x, v.z - 17, 4, 3, v.y});
  for (const auto& c : cities) {
    pens.push_back({c.x + 45, c.z + 45, 5, 4, c.y});
    pens.push_back({c.x - 45, c.z - 45, 5, 4, c.y});
  }
  for (size_t i = 0; i < animals.size(); ++i) {
    const st::AnimalSpawn& a = animals[i];
    // Animals 0 to 2 belong to the first pen, 3 to 5 to the second. For a pen reaching 5 blocks in
    // x, the fence cells are px - 5 and px + 5, so a position must lie between px - 4 and px + 5.
    const PenSite& pen = pens[i / 3];
    SCOPED_TRACE(testing::Message() << "animal " << i);
    EXPECT_LT(a.kind, 3);
    EXPECT_GE(a.yaw, 0.0f);
    EXPECT_LT(a.yaw, 2.0f * std::numbers::pi_v<float>);
    EXPECT_EQ(a.y, static_cast<float>(pen.g + 1));
    // Strictly inside the fence, away from the straw bale.
    EXPECT_GT(a.x, static_cast<float>(pen.px - pen.ex + 1));
    EXPECT_LT(a.x, static_cast<float>(pen.px + pen.ex));
    EXPECT_GT(a.z, static_cast<float>(pen.pz - pen.ez + 1));
    EXPECT_LT(a.z, static_cast<float>(pen.pz + pen.ez));
  }
  // The first city's pens, as built: each animal stands in open air on the pen's grass.
  const st::Settlement c = first_city();
  const Area& area = city_area();
  size_t first = 3 * villages.size();
  for (size_t i = first; i < first + 6; ++i) {
    // Floor rather than a plain cast, which rounds toward zero: an animal at x = -3.5 stands in
    // block -4, not -3.
    const int32_t x = static_cast<int32_t>(std::floor(animals[i].x)), z = static_cast<int32_t>(std::floor(animals[i].z));
    EXPECT_EQ(area.at(x, c.y + 1, z), id::AIR) << "animal " << i;
    EXPECT_EQ(area.at(x, c.y, z), id::GRASS) << "animal " << i;
  }
}
