/*
 * Stamps the home plot onto a flat sea and compares the result with a table of expected blocks,
 * then checks that no water remains below it and that neighbouring chunk columns stay as they
 * were. Heights are taken relative to home_ground, so the table does not depend on how high the
 * seed puts the plot. The plot covers x -1..17 and z -1..13, which is why six chunk columns take
 * part.
 */
#include <gtest/gtest.h>

#include <vector>

#include "structures_area.hpp"
#include "voxel/block.hpp"
#include "voxel/structures.hpp"
#include "voxel/structures_stamp.hpp"
#include "voxel/worldgen.hpp"
#include "title_seed.hpp"

namespace id = voxel::block;
namespace st = voxel::structures;
using structures_test::Area;
using structures_test::fill_flat;

namespace {


// A sea floor at 80 with water up to 96: the plot must raise its own ground over it.
Area home_area(uint64_t seed) {
  // Blocks -16..31 by -16..15 are chunk columns -1..1 by -1..0, each stamped on its own.
  return Area(-16, -16, 31, 15, [seed](int32_t cx, int32_t cz, std::span<uint8_t> blocks) {
    fill_flat(blocks, 80, 96);
    st::stamp_home(seed, cx, cz, blocks);
  });
}

}  // namespace

TEST(HomePlot, HouseFurnishingAndPen) {
  const Area area = home_area(kSeed);
  const int32_t g = st::home_ground(kSeed);
  // dy counts from the ground g, so the sea entry's 96 - g comes back to the absolute height 96,
  // the top water layer. The roof steps in by one block per layer: it starts at x and z 2 at dy 4,
  // at 3 at dy 5 and at 4 at dy 6, so the corner cell left outside each higher layer must be air.
  struct Case { int32_t x, dy, z; uint8_t block; const char* what; } cases[] = {
      {5, 0, 5, id::PLANKS, "floor"},
      {2, 1, 2, id::TRUNK, "corner post"},      {8, 3, 8, id::TRUNK, "corner post top"},
      {5, 1, 8, id::AIR, "door"},               {5, 2, 8, id::AIR, "door"},
      {5, 3, 8, id::PLANKS, "over the door"},   {4, 2, 2, id::GLASS, "window"},
      {2, 2, 5, id::GLASS, "window"},           {8, 2, 5, id::GLASS, "window"},
      {7, 2, 8, id::GLASS, "window"},           {3, 2, 2, id::PLANKS, "wall"},
      {4, 1, 2, id::PLANKS, "wall below window"}, {5, 2, 5, id::AIR, "room"},
      {2, 4, 2, id::PLANKS, "roof layer 0"},    {3, 5, 3, id::PLANKS, "roof layer 1"},
      {2, 5, 2, id::AIR, "outside roof layer 1"}, {4, 6, 6, id::PLANKS, "roof layer 2"},
      {3, 6, 3, id::AIR, "outside roof layer 2"}, {5, 7, 5, id::FENCE, "flag pole"},
      {5, 8, 5, id::FLAG, "flag"},              {3, 1, 3, id::BED, "bed"},
      {7, 1, 3, id::WORKBENCH, "workbench"},    {7, 1, 7, id::FURNACE, "furnace"},
      {3, 1, 7, id::TORCH, "torch"},            {4, 1, 7, id::BOOKSHELF, "bookshelf"},
      {1, 1, 10, id::STRAW, "straw"},           {9, 1, 5, id::LADDER, "ladder"},
      {9, 4, 5, id::LADDER, "ladder top"},      {9, 5, 5, id::AIR, "above ladder"},
      {16, 1, 4, id::RAIL, "rail start"},       {16, 1, 10, id::RAIL, "rail end"},
      {16, 1, 11, id::AIR, "past rail"},        {4, 1, 9, id::TORCH, "path torch"},
      {6, 1, 9, id::TORCH, "path torch"},       {5, 0, 9, id::GRAVEL, "path"},
      {5, 0, 11, id::GRAVEL, "path end"},       {5, 0, 12, id::GRASS, "past path"},
      {10, 1, 3, id::FENCE, "pen corner"},      {15, 1, 8, id::FENCE, "pen corner"},
      {12, 1, 3, id::FENCE, "pen side"},        {15, 1, 6, id::FENCE, "pen side"},
      {10, 1, 5, id::GATE_CLOSED, "pen gate"},  {10, 1, 4, id::FENCE, "beside gate"},
      {12, 1, 5, id::AIR, "inside pen"},        {12, 0, 5, id::GRASS, "pen ground"},
      {-1, 0, -1, id::GRASS, "plot corner"},    {17, 0, 13, id::GRASS, "plot corner"},
      {-1, -3, 13, id::DIRT, "dirt under plot"}, {17, 23, -1, id::AIR, "cleared air top"},
      {18, 0, 5, id::AIR, "beyond the plot"},   {18, 96 - g, 5, id::WATER, "sea beside the plot"},
      {-2, 0, 5, id::AIR, "beyond the plot"},   {5, 0, 14, id::AIR, "beyond the plot"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(area.at(c.x, g + c.dy, c.z), c.block) << c.what << " at (" << c.x << ", g+" << c.dy << ", " << c.z << ")";
  }
}

TEST(HomePlot, NoWaterLeftUnderTheGround) {
  const Area area = home_area(kSeed);
  const int32_t g = st::home_ground(kSeed);
  // The sea's top layer is 96, so the ground must be at least one above it. The air entries beside
  // the plot in the table above rely on this too.
  ASSERT_GE(g, 97);
  int water = 0;
  for (int32_t z = -1; z <= 13; ++z) {
    for (int32_t x = -1; x <= 17; ++x) {
      for (int32_t y = 3; y <= g - 4; ++y) water += area.at(x, y, z) == id::WATER;
    }
  }
  EXPECT_EQ(water, 0);
  // Below the fill the sea floor is untouched.
  EXPECT_EQ(area.at(5, 2, 5), id::STONE);
}

TEST(HomePlot, OnlyTheSixHomeColumnsAreTouched) {
  for (int32_t cz = -2; cz <= 1; ++cz) {
    for (int32_t cx = -2; cx <= 2; ++cx) {
      std::vector<uint8_t> blocks(voxel::chunk::CELL_COUNT);
      fill_flat(blocks, 80, 96);
      const std::vector<uint8_t> before = blocks;
      st::stamp_home(kSeed, cx, cz, blocks);
      // The one-block edge at x = -1 and z = -1 draws in the columns at -1, and x = 16 and 17 draw
      // in cx = 1. Comparing the whole array also catches a single stray cell anywhere in the
      // other 14 columns.
      bool home_column = cx >= -1 && cx <= 1 && cz >= -1 && cz <= 0;
      EXPECT_EQ(blocks != before, home_column) << "cx=" << cx << " cz=" << cz;
    }
  }
}
