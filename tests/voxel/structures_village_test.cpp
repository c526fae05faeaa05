/*
 * Tests villages at three levels: the constant tables, the levelling of a single hand-built
 * column, and a whole village stamped into rock. For the whole village, the expected blocks are
 * worked out from the village's centre and ground height, and for the houses also by repeating the
 * hash draw. Levelling has to come before building, because it clears the space above the ground
 * that the buildings then fill.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "base/assert.hpp"
#include "structures_area.hpp"
#include "voxel/block.hpp"
#include "voxel/noise.hpp"
#include "voxel/structures.hpp"
#include "voxel/structures_stamp.hpp"
#include "voxel/structures_village.hpp"
#include "voxel/worldgen.hpp"
#include "title_seed.hpp"

namespace id = voxel::block;
namespace st = voxel::structures;
using structures_test::Area;
using structures_test::fill_flat;

namespace {


// Rock up to 140 makes the cleared space above the ground visible: it ends at g + 19.
Area village_area(const st::Settlement& v) {
  // The margin of 30 exceeds the footprint's reach of 26, so the untouched rock around the village
  // can be checked too.
  return Area(v.x - 30, v.z - 30, v.x + 30, v.z + 30, [](int32_t cx, int32_t cz, std::span<uint8_t> blocks) {
    fill_flat(blocks, 140, 140);
    st::stamp_settlements(kSeed, cx, cz, blocks);
  });
}

st::Settlement first_village() {
  auto villages = st::villages_near(kSeed, 2000);
  // Calling front() on an empty vector is undefined, so a seed with no village must stop here.
  QV_ASSERT(!villages.empty() && "the test seed has villages");
  return villages.front();
}

}  // namespace

TEST(VillageTables, Contents) {
  EXPECT_EQ(st::HOUSE_STYLES[3].wall, id::SANDSTONE);
  EXPECT_EQ(st::HOUSE_STYLES[4].corner, id::STONE_BRICK);
  EXPECT_EQ(st::HOUSE_STYLES[2].roof, id::COBBLESTONE);
  EXPECT_EQ(st::FURNITURE[0], id::BED);
  EXPECT_EQ(st::FURNITURE[3], id::STRAW);
  // The facing points along the axis with the larger offset, back to the centre: slot 6, at z -17,
  // faces +z. Slot 7 lies at (12, -12), where the tie goes to x.
  struct Case { int32_t slot, fx, fz; } facings[] = {
      {0, -1, 0}, {1, -1, 0}, {2, 0, -1}, {3, 1, 0}, {4, 1, 0}, {5, 1, 0}, {6, 0, 1}, {7, -1, 0}};
  for (Case c : facings) {
    st::Facing f = st::facing_toward_centre(st::VILLAGE_SLOTS[c.slot].ox, st::VILLAGE_SLOTS[c.slot].oz);
    EXPECT_EQ(f.fx, c.fx) << "slot " << c.slot;
    EXPECT_EQ(f.fz, c.fz) << "slot " << c.slot;
  }
}

TEST(SettlementLevelling, FillsLooseGroundDownToRock) {
  // One column, built by hand: rock up to 80, then air and water pockets up to 95.
  struct Case { int32_t g; int32_t rock_top; uint8_t loose; int32_t fill_bottom; } cases[] = {
      {100, 80, id::WATER, 81},  // the walk runs down through the water to the rock
      {100, 80, id::AIR, 81},
      {100, 98, id::AIR, 96},    // rock right under the ground: only the four dirt layers
      {5, 1, id::AIR, 3},        // near the bottom the walk ends at y 3
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> blocks(voxel::chunk::CELL_COUNT, 0);
    st::ColumnCells cells(blocks, 0, 0);
    for (int32_t y = 0; y <= 150; ++y) cells.set(3, y, 4, y <= c.rock_top ? id::STONE : c.loose);
    cells.set(3, 2, 4, id::WATER);  // below the walk: never filled
    // A height of 20 clears g + 1 to g + 19; the cell at g + 20 must keep what it held.
    st::level_column(cells, 3, 4, c.g, 20);
    SCOPED_TRACE(testing::Message() << "g=" << c.g << " rock=" << c.rock_top);
    EXPECT_EQ(cells.get(3, c.g, 4), id::GRASS);
    for (int32_t y = c.g + 1; y < c.g + 20; ++y) EXPECT_EQ(cells.get(3, y, 4), id::AIR) << y;
    EXPECT_EQ(cells.get(3, c.g + 20, 4), c.loose);
    for (int32_t y = c.fill_bottom; y < c.g; ++y) EXPECT_EQ(cells.get(3, y, 4), id::DIRT) << y;
    // In the lowest case the cell under the fill is the water set at y 2, not rock, so this check
    // is skipped there.
    if (c.fill_bottom > 3) {
      EXPECT_EQ(cells.get(3, c.fill_bottom - 1, 4), id::STONE);
    }
    EXPECT_EQ(cells.get(3, 2, 4), id::WATER);
  }
  // Water trapped below the rock that ends the walk turns to dirt from y 3 up.
  std::vector<uint8_t> blocks(voxel::chunk::CELL_COUNT, 0);
  st::ColumnCells cells(blocks, 0, 0);
  for (int32_t y = 0; y <= 120; ++y) cells.set(0, y, 0, y >= 50 && y <= 60 ? id::WATER : id::STONE);
  st::level_column(cells, 0, 0, 100, 20);
  // The pocket at 50..60 is filled although solid rock from 61 to 95 lies between it and the
  // ground layers. That rock itself must stay, so only loose cells are replaced below the top four
  // layers.
  EXPECT_EQ(cells.get(0, 55, 0), id::DIRT);
  EXPECT_EQ(cells.get(0, 95, 0), id::STONE);
  EXPECT_EQ(cells.get(0, 96, 0), id::DIRT);
}

TEST(Village, FootprintLampsWellAndStall) {
  const st::Settlement v = first_village();
  const Area area = village_area(v);
  const int32_t g = v.y, sx = v.x, sz = v.z;
  // The diamond footprint: levelled up to g + 19, rock from g + 20.
  for (int32_t dz = -28; dz <= 28; ++dz) {
    for (int32_t dx = -28; dx <= 28; ++dx) {
      // The same shape as the footprint test: reach 26 on each axis, with corners cut where the
      // sum exceeds 39, so (26, 13) is levelled and (26, 14) is not.
      const bool inside = std::abs(dx) <= 26 && std::abs(dz) <= 26 && std::abs(dx) + std::abs(dz) <= 39;
      ASSERT_EQ(area.at(sx + dx, g + 19, sz + dz), inside ? id::AIR : id::STONE) << dx << "," << dz;
      ASSERT_EQ(area.at(sx + dx, g + 20, sz + dz), id::STONE);
    }
  }
  EXPECT_EQ(area.at(sx + 26, g, sz + 13), id::GRASS);
  EXPECT_EQ(area.at(sx + 26, g, sz + 14), id::STONE);
  EXPECT_EQ(area.at(sx - 26, g - 4, sz - 13), id::DIRT);
  for (int32_t dz : {-7, 7}) {
    for (int32_t dx : {-7, 7}) {
      EXPECT_EQ(area.at(sx + dx, g, sz + dz), id::GRAVEL) << "diagonal paths run under the lamps";
      EXPECT_EQ(area.at(sx + dx, g + 1, sz + dz), id::FENCE);
      EXPECT_EQ(area.at(sx + dx, g + 2, sz + dz), id::FENCE);
      EXPECT_EQ(area.at(sx + dx, g + 3, sz + dz), id::TORCH);
      EXPECT_EQ(area.at(sx + dx, g + 4, sz + dz), id::AIR);
    }
  }
  // The well.
  EXPECT_EQ(area.at(sx, g - 2, sz), id::COBBLESTONE);
  EXPECT_EQ(area.at(sx, g - 1, sz), id::WATER);
  EXPECT_EQ(area.at(sx, g, sz), id::WATER);
  EXPECT_EQ(area.at(sx, g + 1, sz), id::AIR);
  // The rim stands one above the ground. Posts rise from two opposite corners only, (-1, -1) and
  // (1, 1), which is why the corner at (1, -1) is open at g + 2; the roof rests at g + 4.
  EXPECT_EQ(area.at(sx + 1, g + 1, sz - 1), id::COBBLESTONE);
  EXPECT_EQ(area.at(sx - 1, g + 3, sz - 1), id::FENCE);
  EXPECT_EQ(area.at(sx + 1, g + 2, sz + 1), id::FENCE);
  EXPECT_EQ(area.at(sx + 1, g + 2, sz - 1), id::AIR);
  EXPECT_EQ(area.at(sx - 1, g + 4, sz + 1), id::PLANKS);
  EXPECT_EQ(area.at(sx, g + 5, sz), id::TORCH);
  // Paths end three blocks from the centre.
  EXPECT_EQ(area.at(sx + 3, g, sz), id::GRAVEL);
  EXPECT_EQ(area.at(sx + 2, g, sz), id::GRASS);
  EXPECT_EQ(area.at(sx, g, sz - 3), id::GRAVEL);
  EXPECT_EQ(area.at(sx - 3, g, sz + 3), id::GRAVEL);
  EXPECT_EQ(area.at(sx - 2, g, sz + 2), id::GRASS);
  // The market stall of slot 7.
  const int32_t mx = sx + 12, mz = sz - 12;
  EXPECT_EQ(area.at(mx - 2, g + 2, mz + 2), id::FENCE);
  // The awning is a chequerboard keyed to world coordinates, so its colours depend on where the
  // village lies. Comparing the remainder with 0 also works for negative sums, whose odd remainder
  // is -1.
  EXPECT_EQ(area.at(mx, g + 3, mz), (mx + mz) % 2 == 0 ? id::RED_WOOL : id::WHITE_WOOL);
  EXPECT_EQ(area.at(mx + 1, g + 3, mz), (mx + mz) % 2 == 0 ? id::WHITE_WOOL : id::RED_WOOL);
  EXPECT_EQ(area.at(mx - 1, g + 1, mz), id::STRAW);
  EXPECT_EQ(area.at(mx + 1, g + 1, mz - 1), id::PUMPKIN);
  EXPECT_EQ(area.at(mx + 1, g + 1, mz + 1), id::FRUIT_BLOCK);
  EXPECT_EQ(area.at(mx, g, mz), id::GRAVEL) << "the path stays under the stall";
}

TEST(Village, HousesPenAndChest) {
  const st::Settlement v = first_village();
  const Area area = village_area(v);
  const int32_t g = v.y;
  for (int32_t slot = 0; slot < 6; ++slot) {
    SCOPED_TRACE(testing::Message() << "slot " << slot);
    const int32_t hx = v.x + st::VILLAGE_SLOTS[slot].ox, hz = v.z + st::VILLAGE_SLOTS[slot].oz;
    // This repeats the draw for the house, so salt and arguments must match the stamping code. Bit
    // 0 and bit 1 set the half sizes, the bits from 2 up pick the style modulo 5, and bits 5 and 6
    // pick the furniture. For h = 45 that gives ax 3, az 2, style 11 % 5 = 1 and furniture 1.
    const uint64_t h = voxel::noise::hash3(kSeed ^ 0x5e77, hx, 60 + slot, hz);
    const int32_t ax = 2 + static_cast<int32_t>(h & 1), az = 2 + static_cast<int32_t>((h >> 1) & 1);
    const st::HouseStyle style = st::HOUSE_STYLES[(h >> 2) % 5];
    const uint8_t furniture = st::FURNITURE[(h >> 5) & 3];
    const st::Facing f = st::facing_toward_centre(st::VILLAGE_SLOTS[slot].ox, st::VILLAGE_SLOTS[slot].oz);
    const int32_t x1 = hx - ax, x2 = hx + ax, z1 = hz - az, z2 = hz + az;
    for (int32_t y = g + 1; y <= g + 3; ++y) {
      EXPECT_EQ(area.at(x1, y, z1), style.corner);
      EXPECT_EQ(area.at(x2, y, z2), style.corner);
    }
    // The door is in the middle of the wall that faces the centre: the facing moves one coordinate
    // to a wall and leaves the other at the house's middle.
    const int32_t door_x = f.fx > 0 ? x2 : f.fx < 0 ? x1 : hx, door_z = f.fz > 0 ? z2 : f.fz < 0 ? z1 : hz;
    EXPECT_EQ(area.at(door_x, g + 1, door_z), id::AIR) << "door";
    EXPECT_EQ(area.at(door_x, g + 2, door_z), id::AIR) << "door";
    EXPECT_EQ(area.at(door_x, g + 3, door_z), style.wall) << "over the door";
    // Mirroring the door through the middle gives the opposite wall: with hx = 10 and door_x = 7,
    // back_x is 13.
    const int32_t back_x = 2 * hx - door_x, back_z = 2 * hz - door_z;
    EXPECT_EQ(area.at(back_x, g + 1, back_z), style.wall) << "back wall";
    EXPECT_EQ(area.at(back_x, g + 2, back_z), id::GLASS) << "window";
    EXPECT_EQ(area.at(x1 + 1, g + 2, z1), style.wall);
    EXPECT_EQ(area.at(hx, g, hz), id::PLANKS) << "floor over the path";
    EXPECT_EQ(area.at(hx, g + 1, hz), id::AIR) << "room";
    EXPECT_EQ(area.at(x1 + 1, g + 1, z1 + 1), id::TORCH);
    EXPECT_EQ(area.at(x2 - 1, g + 1, z2 - 1), furniture);
    // Stepped roof: the top layer is a line or a single cell over the centre.
    const int32_t layers = std::min(ax, az) + 1;
    // The roof starts at g + 4 over the full footprint and shrinks by one on every side per layer.
    // Half sizes 2 and 3 give 3 layers, ending at g + 6 in a line of three cells.
    EXPECT_EQ(area.at(hx, g + 3 + layers, hz), style.roof);
    EXPECT_EQ(area.at(hx, g + 4 + layers, hz), id::AIR);
    EXPECT_EQ(area.at(x1, g + 4, z1), style.roof);
    EXPECT_EQ(area.at(x1, g + 5, z1), id::AIR);
    EXPECT_EQ(area.at(x1 - 1, g + 1, hz), id::AIR) << "outside the house";
    if (slot == 0) {
      // Against the back wall, on the cell in front of it; clear of torch and furniture.
      EXPECT_EQ(area.at(hx + ax - 1, g + 1, hz), id::CHEST);
      EXPECT_EQ(door_x, x1);
    }
  }
  // The pen of slot 6 opens toward the centre.
  const int32_t px = v.x, pz = v.z - 17;
  int fences = 0, gates = 0;
  for (int32_t z = pz - 3; z <= pz + 3; ++z) {
    for (int32_t x = px - 4; x <= px + 4; ++x) {
      const uint8_t b = area.at(x, g + 1, z);
      const bool border = x == px - 4 || x == px + 4 || z == pz - 3 || z == pz + 3;
      fences += b == id::FENCE;
      gates += b == id::GATE_CLOSED;
      if (!border && !(x == px - 3 && z == pz - 2)) {
        EXPECT_EQ(b, id::AIR) << x - px << "," << z - pz;
      }
    }
  }
  // The border of a 9 x 7 rectangle has 2 * (9 + 7) - 4 = 28 cells, one of which is the gate.
  EXPECT_EQ(fences, 27);
  EXPECT_EQ(gates, 1);
  EXPECT_EQ(area.at(px, g + 1, pz + 3), id::GATE_CLOSED);
  EXPECT_EQ(area.at(px - 3, g + 1, pz - 2), id::STRAW);
  EXPECT_EQ(area.at(px, g + 1, pz - 4), id::AIR);
}

TEST(Village, HighestGroundStaysInsideTheWorld) {
  // A village on ground 228, stamped straight through the shared buildings.
  std::vector<uint8_t> blocks(voxel::chunk::CELL_COUNT, 0);
  // Ground 228 is the highest that plot_ground_of returns, so this is the tallest a village can
  // reach.
  st::ColumnCells cells(blocks, 0, 0);
  st::level_column(cells, 5, 5, 228, 20);
  EXPECT_EQ(cells.get(5, 247, 5), id::AIR);
  // Half sizes of 3 are the largest the draw can give. They make 3 + 1 = 4 roof layers, so the top
  // one lies at 228 + 3 + 4 = 235, below the cleared limit of 247.
  st::House house{8, 8, 3, 3, 0, 0, {-1, 0}};
  st::stamp_house(cells, house, 228);
  EXPECT_EQ(cells.get(8, 235, 8), id::PLANKS) << "the highest roof layer";
}
