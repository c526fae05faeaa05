// Top-down maps of the home plot, the first village and the first city of the title
// seed, one pixel per block column coloured by its highest block and shaded by height,
// written as PPM files for a reviewer; the test checks the structures stand where the
// layout puts them, as seen from above.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "structures_area.hpp"
#include "voxel/block.hpp"
#include "voxel/structures.hpp"
#include "voxel/worldgen.hpp"
#include "title_seed.hpp"

namespace id = voxel::block;
namespace st = voxel::structures;
using structures_test::Area;

namespace {


struct Rgb {
  uint8_t r, g, b;
};

// Related blocks share a colour, so the picture cannot tell them apart. A block without a case,
// including the AIR recorded for an empty column, comes out magenta.
Rgb block_colour(uint8_t block) {
  switch (block) {
    case id::GRASS: return {86, 156, 60};
    case id::GRASS_TUFT: return {100, 170, 70};
    case id::RED_FLOWER: case id::YELLOW_FLOWER: case id::BLUE_FLOWER: return {200, 200, 90};
    case id::RED_MUSHROOM: case id::BROWN_MUSHROOM: return {150, 90, 70};
    case id::CLAY: return {160, 165, 180};
    case id::CACTUS: return {30, 130, 50};
    case id::PUMPKIN: case id::FRUIT_BLOCK: return {220, 130, 30};
    case id::STRAW: return {220, 200, 80};
    case id::DIRT: return {125, 90, 60};
    case id::STONE: case id::ANDESITE: case id::DIORITE: case id::GRANITE: case id::SLATE: return {128, 128, 128};
    case id::COBBLESTONE: return {100, 100, 104};
    case id::SAND: return {218, 206, 150};
    case id::GRAVEL: return {150, 140, 130};
    case id::TRUNK: case id::BIRCH_TRUNK: return {100, 70, 40};
    case id::LEAVES: case id::BIRCH_LEAVES: return {40, 110, 40};
    case id::PLANKS: return {180, 140, 80};
    case id::GLASS: return {190, 230, 240};
    case id::WATER: return {40, 80, 200};
    case id::TORCH: return {255, 220, 60};
    case id::FENCE: return {140, 100, 50};
    case id::FLAG: return {230, 30, 30};
    case id::RED_WOOL: return {200, 40, 40};
    case id::WHITE_WOOL: return {240, 240, 240};
    case id::BRICK: return {160, 70, 50};
    case id::SNOW: return {250, 250, 250};
    case id::ICE: return {160, 200, 250};
    case id::SANDSTONE: return {210, 190, 130};
    case id::STONE_BRICK: return {112, 112, 120};
    case id::OBSIDIAN: return {30, 20, 50};
    case id::RAIL: return {160, 160, 160};
    case id::LADDER: return {150, 110, 60};
    case id::GATE_CLOSED: return {255, 140, 0};
    case id::CHEST: return {200, 120, 20};
    default: return {255, 0, 255};  // anything else stands out
  }
}

// Two parallel arrays stored row by row, z outermost, starting at (x1, z1). In a map from (-24,
// -24) with width 65, block (5, 5) is at 29 * 65 + 29 = 1914. Lookups do no range check, and an x
// past the edge would land in another row, so callers must stay inside the rectangle.
struct TopDown {
  int32_t x1, z1, width, depth;
  std::vector<uint8_t> block;  // highest non-air block per column
  std::vector<int32_t> height;
  uint8_t block_at(int32_t x, int32_t z) const { return block[static_cast<size_t>((z - z1) * width + (x - x1))]; }
  int32_t height_at(int32_t x, int32_t z) const { return height[static_cast<size_t>((z - z1) * width + (x - x1))]; }
};

// Runs the full world generator instead of a flat fill, so terrain and plants are present and
// anything covering a structure shows up in the checks.
TopDown map_of(int32_t x1, int32_t z1, int32_t x2, int32_t z2) {
  const Area area(x1, z1, x2, z2, [](int32_t cx, int32_t cz, std::span<uint8_t> blocks) {
    voxel::chunk::Chunk c = voxel::worldgen::generate_chunk(kSeed, cx, cz);
    std::copy(c.blocks.get(), c.blocks.get() + voxel::chunk::CELL_COUNT, blocks.begin());
  });
  TopDown map{x1, z1, x2 - x1 + 1, z2 - z1 + 1, {}, {}};
  // This loop order has to match the index formula in TopDown, since the values are simply
  // appended. The area holds whole chunk columns, but only the requested rectangle enters the map.
  for (int32_t z = z1; z <= z2; ++z) {
    for (int32_t x = x1; x <= x2; ++x) {
      const int32_t y = area.top(x, z);
      map.height.push_back(y);
      map.block.push_back(y < 0 ? id::AIR : area.at(x, y, z));
    }
  }
  return map;
}

// Binary PPM, north (-z) up; brighter the higher the column stands above `ground`.
bool write_ppm(const TopDown& map, int32_t ground, const std::string& name) {
  const std::string path = std::string(QV_TEST_OUTPUT_DIR) + "/" + name;
  // Binary mode matters: in text mode some platforms expand each byte of value 10, which would
  // shift all later pixels.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  std::fprintf(file, "P6\n%d %d\n255\n", map.width, map.depth);
  for (size_t i = 0; i < map.block.size(); ++i) {
    const Rgb c = block_colour(map.block[i]);
    // The height difference is limited to -8..16 and scaled by 6, so brightness moves by -48 to
    // +96. A flag 15 above ground gets +90, and its red of 230 becomes 320; the clamp below holds
    // that at 255, where a bare cast would wrap to 64.
    const int32_t lift = std::clamp(map.height[i] - ground, -8, 16) * 6;
    const uint8_t px[3] = {static_cast<uint8_t>(std::clamp(c.r + lift, 0, 255)),
                           static_cast<uint8_t>(std::clamp(c.g + lift, 0, 255)),
                           static_cast<uint8_t>(std::clamp(c.b + lift, 0, 255))};
    std::fwrite(px, 1, 3, file);
  }
  // Writes are buffered, so a full disk may show up only when the file is closed.
  return std::fclose(file) == 0;
}

}  // namespace

TEST(StructureMaps, HomePlot) {
  // The rectangle reaches well past the plot so the picture shows how it sits in the terrain.
  const TopDown map = map_of(-24, -24, 40, 36);
  const int32_t g = st::home_ground(kSeed);
  ASSERT_TRUE(write_ppm(map, g, "home_map.ppm"));
  EXPECT_EQ(map.block_at(5, 5), id::FLAG);
  EXPECT_EQ(map.height_at(5, 5), g + 8);
  // The stepped roof seen from above: its corner at (2, 2) is the lowest layer, g + 4, and (4, 4)
  // is already the third, g + 6.
  EXPECT_EQ(map.block_at(2, 2), id::PLANKS) << "roof edge";
  EXPECT_EQ(map.height_at(2, 2), g + 4);
  EXPECT_EQ(map.height_at(4, 4), g + 6);
  EXPECT_EQ(map.block_at(10, 5), id::GATE_CLOSED);
  EXPECT_EQ(map.block_at(15, 8), id::FENCE);
  for (int32_t z = 4; z <= 10; ++z) EXPECT_EQ(map.block_at(16, z), id::RAIL);
  EXPECT_EQ(map.block_at(5, 10), id::GRAVEL);
  EXPECT_EQ(map.block_at(12, 12), id::GRASS);
  EXPECT_EQ(map.height_at(12, 12), g);
}

TEST(StructureMaps, FirstVillage) {
  // Taking front() requires the seed to have at least one village within this distance.
  const st::Settlement v = st::villages_near(kSeed, 2000).front();
  const TopDown map = map_of(v.x - 40, v.z - 40, v.x + 40, v.z + 40);
  ASSERT_TRUE(write_ppm(map, v.y, "village_map.ppm"));
  EXPECT_EQ(map.block_at(v.x, v.z), id::TORCH) << "the well's torch";
  EXPECT_EQ(map.height_at(v.x, v.z), v.y + 5);
  for (int32_t dz : {-7, 7}) {
    for (int32_t dx : {-7, 7}) {
      EXPECT_EQ(map.block_at(v.x + dx, v.z + dz), id::TORCH) << "lamp " << dx << "," << dz;
      EXPECT_EQ(map.height_at(v.x + dx, v.z + dz), v.y + 3);
    }
  }
  EXPECT_EQ(map.block_at(v.x, v.z - 14), id::GATE_CLOSED) << "pen gate";
  EXPECT_EQ(map.block_at(v.x, v.z - 17), id::GRAVEL) << "the path runs on into the pen";
  EXPECT_EQ(map.block_at(v.x + 2, v.z - 17), id::GRASS) << "inside the pen";
  // The awning alternates colours by world parity. The offsets +12 and -12 cancel in the sum, so
  // v.x + v.z alone decides the colour at the stall's centre.
  EXPECT_EQ(map.block_at(v.x + 12, v.z - 12), (v.x + v.z) % 2 == 0 ? id::RED_WOOL : id::WHITE_WOOL) << "stall";
  EXPECT_EQ(map.block_at(v.x + 8, v.z), id::GRAVEL) << "path";
  for (int32_t slot = 0; slot < 6; ++slot) {
    // Slots 0 to 5 resolve to (17, 0), (12, 12), (0, 17), (-12, 12), (-17, 0) and (-12, -12). The
    // two directions left over, (0, -17) and (12, -12), hold the pen and the stall.
    const int32_t hx = v.x + (slot == 0 ? 17 : slot == 4 ? -17 : slot == 2 ? 0 : slot == 1 ? 12 : -12);
    const int32_t hz = v.z + (slot == 0 || slot == 4 ? 0 : slot == 2 ? 17 : slot == 5 ? -12 : 12);
    // A lower bound, so a house with a higher top passes as well.
    EXPECT_GE(map.height_at(hx, hz), v.y + 6) << "roof over house " << slot;
  }
}

TEST(StructureMaps, FirstCity) {
  const st::Settlement c = st::cities_near(kSeed, 3000).front();
  const TopDown map = map_of(c.x - 64, c.z - 64, c.x + 64, c.z + 64);
  ASSERT_TRUE(write_ppm(map, c.y, "city_map.ppm"));
  EXPECT_EQ(map.block_at(c.x - 9, c.z - 9), id::FLAG) << "tower";
  EXPECT_EQ(map.height_at(c.x - 9, c.z - 9), c.y + 15);
  // The blacksmith's plot centre is (-27, -27) and its chimney stands three blocks toward -x, two
  // blocks above the roof at g + 4.
  EXPECT_EQ(map.block_at(c.x - 30, c.z - 27), id::COBBLESTONE) << "blacksmith chimney";
  EXPECT_EQ(map.height_at(c.x - 30, c.z - 27), c.y + 6);
  EXPECT_EQ(map.block_at(c.x - 27, c.z - 27), id::STONE_BRICK) << "blacksmith roof";
  EXPECT_EQ(map.block_at(c.x + 40, c.z + 45), id::GATE_CLOSED) << "pen gate";
  EXPECT_EQ(map.block_at(c.x - 40, c.z - 45), id::GATE_CLOSED) << "pen gate";
  EXPECT_EQ(map.block_at(c.x + 9, c.z + 9), id::TORCH) << "well";
  // Follows the middle line of all seven roads in both directions. The top block must be the
  // paving itself, so anything standing on or hanging over the road fails. It stops at 55 because
  // the ring at 56 lies beyond the last road.
  for (int32_t d = -55; d <= 55; ++d) {
    for (int32_t r : {-54, -36, -18, 0, 18, 36, 54}) {
      // Skips crossings with a lamp, where the torch is the top block. d = 36, r = 0 gives 2 and
      // is skipped; d = 18, r = 0 gives 1 and must be bare road. The sum is the same with d and r
      // swapped, so one test serves both directions.
      const bool crossing = d % 18 == 0 && ((d + r) / 18) % 2 == 0 && !(d == 0 && r == 0);
      if (crossing) continue;
      EXPECT_EQ(map.block_at(c.x + d, c.z + r), id::COBBLESTONE) << "road along x at " << r << ", " << d;
      EXPECT_EQ(map.block_at(c.x + r, c.z + d), id::COBBLESTONE) << "road along z at " << r << ", " << d;
    }
  }
  EXPECT_EQ(map.block_at(c.x + 18, c.z + 18), id::TORCH) << "street lamp";
  EXPECT_EQ(map.block_at(c.x, c.z), id::COBBLESTONE) << "no lamp at the centre";
  // z offset 9 runs through the middle of a row of plots, away from any road, so the ring shows
  // its grass here.
  EXPECT_EQ(map.block_at(c.x + 56, c.z + 9), id::GRASS) << "the outermost ring";
  EXPECT_EQ(map.height_at(c.x + 56, c.z + 9), c.y);
}
