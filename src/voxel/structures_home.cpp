// The home plot around the world origin: levelled ground, the house with its roof,
// flag and furnishings, the path, the rail line and the animal pen. Every one of the
// six chunk columns it touches stamps the whole plot and keeps its own cells.
#include "voxel/block.hpp"
#include "voxel/structures.hpp"
#include "voxel/structures_cells.hpp"
#include "voxel/structures_stamp.hpp"

namespace voxel::structures {

namespace {

namespace id = voxel::block;

struct Cell2 {
  int32_t x, z;
};

constexpr Cell2 kWindowCells[] = {{4, 2}, {6, 2}, {3, 8}, {7, 8}, {2, 5}, {8, 5}};
constexpr Cell2 kDoorCell = {5, 8};

bool is_window(int32_t x, int32_t z) {
  for (Cell2 w : kWindowCells) {
    if (w.x == x && w.z == z) return true;
  }
  return false;
}

void level_ground(ColumnCells& cells, int32_t g) {
  for (int32_t z = -1; z <= 13; ++z) {
    for (int32_t x = -1; x <= 17; ++x) {
      if (!cells.holds_column(x, z)) continue;
      for (int32_t y = g - 3; y <= g - 1; ++y) cells.set(x, y, z, id::DIRT);
      cells.set(x, g, z, id::GRASS);
      for (int32_t y = g + 1; y <= g + 23; ++y) cells.set(x, y, z, id::AIR);
      // Sea or lake water under a raised plot would leave caverns of water below the house.
      for (int32_t y = 3; y <= g - 4; ++y) {
        if (cells.get(x, y, z) == id::WATER) cells.set(x, y, z, id::DIRT);
      }
    }
  }
}

void build_house(ColumnCells& cells, int32_t g) {
  for (int32_t z = 2; z <= 8; ++z) {
    for (int32_t x = 2; x <= 8; ++x) {
      bool wall = x == 2 || x == 8 || z == 2 || z == 8;
      if (!wall) {
        cells.set(x, g, z, id::PLANKS);
        continue;
      }
      bool corner = (x == 2 || x == 8) && (z == 2 || z == 8);
      bool door = x == kDoorCell.x && z == kDoorCell.z;
      for (int32_t y = g + 1; y <= g + 3; ++y) {
        uint8_t block = id::PLANKS;
        if (corner) {
          block = id::TRUNK;
        } else if (door && y <= g + 2) {
          block = id::AIR;
        } else if (y == g + 2 && is_window(x, z)) {
          block = id::GLASS;
        }
        cells.set(x, y, z, block);
      }
    }
  }
  // Stepped roof: each layer one block in from the one below.
  for (int32_t layer = 0; layer < 3; ++layer) {
    for (int32_t z = 2 + layer; z <= 8 - layer; ++z) {
      for (int32_t x = 2 + layer; x <= 8 - layer; ++x) cells.set(x, g + 4 + layer, z, id::PLANKS);
    }
  }
  cells.set(5, g + 7, 5, id::FENCE);
  cells.set(5, g + 8, 5, id::FLAG);
}

void furnish(ColumnCells& cells, int32_t g) {
  int32_t y = g + 1;
  cells.set(3, y, 3, id::BED);
  cells.set(7, y, 3, id::WORKBENCH);
  cells.set(7, y, 7, id::FURNACE);
  cells.set(3, y, 7, id::TORCH);
  cells.set(4, y, 7, id::BOOKSHELF);
  cells.set(1, y, 10, id::STRAW);
  for (int32_t ly = g + 1; ly <= g + 4; ++ly) cells.set(9, ly, 5, id::LADDER);
  for (int32_t z = 4; z <= 10; ++z) cells.set(16, y, z, id::RAIL);
  cells.set(4, y, 9, id::TORCH);
  cells.set(6, y, 9, id::TORCH);
  for (int32_t z = 9; z <= 11; ++z) cells.set(5, g, z, id::GRAVEL);
}

void build_pen(ColumnCells& cells, int32_t g) {
  for (int32_t z = 3; z <= 8; ++z) {
    for (int32_t x = 10; x <= 15; ++x) {
      bool border = x == 10 || x == 15 || z == 3 || z == 8;
      if (border) cells.set(x, g + 1, z, id::FENCE);
    }
  }
  cells.set(10, g + 1, 5, id::GATE_CLOSED);
}

}  // namespace

void stamp_home(uint64_t seed, int32_t cx, int32_t cz, std::span<uint8_t> blocks) {
  if (cx < -1 || cx > 1 || cz < -1 || cz > 0) return;
  ColumnCells cells(blocks, cx, cz);
  int32_t g = home_ground(seed);
  level_ground(cells, g);
  build_house(cells, g);
  furnish(cells, g);
  build_pen(cells, g);
}

}  // namespace voxel::structures
