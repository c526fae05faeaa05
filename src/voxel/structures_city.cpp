// City layout: levelling and the road grid, street lamps on the crossings, and the
// 36 plots with the buildings only cities have, the tower and the blacksmith.
#include "voxel/structures_city.hpp"

#include <algorithm>
#include <cstdlib>

#include "voxel/block.hpp"
#include "voxel/noise.hpp"
#include "voxel/worldgen.hpp"

namespace voxel::structures {

namespace {

namespace id = voxel::block;

// Builds a whole city around its centre, one chunk column at a time. stamp_city levels and paves
// the ground, sets lamps on the crossings, then walks the 36 plots and stamps the building that
// city_building picks for each. Positions are offsets from the centre and heights count from the
// ground height g, so neighbouring chunks compute the same city and ColumnCells drops the writes
// outside its own column. In the tower and the blacksmith later writes replace earlier ones, so
// the shell has to come before the fittings.
constexpr int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

// Roads lie at offsets -54, -36 .. 54 and CITY_PLOTS centres each plot midway between two of them
// (-45 between -54 and -36), so this spacing, the 9 in nearest_road and the plot table must change
// together.
constexpr int32_t kRoadSpacing = 18;
constexpr int32_t kRoadExtent = 54;  // offset of the outer road

// The nearest multiple of 18, halves rounding up (9 gives 18, -9 gives 0).
int64_t nearest_road(int64_t d) { return base::num::floor_div(d + 9, int64_t{kRoadSpacing}) * kRoadSpacing; }

void level_and_pave(ColumnCells& cells, int64_t sx, int64_t sz, int32_t g) {
  // The bounds are the overlap of city and chunk. A 113-wide city centred on x = 100 spans
  // 44..156, so a chunk starting at 144 visits 144..156; without overlap the low bound exceeds the
  // high one and the loops do nothing.
  int64_t z_lo = std::max(sz - kCityReach, cells.z0), z_hi = std::min(sz + kCityReach, cells.z0 + 15);
  int64_t x_lo = std::max(sx - kCityReach, cells.x0), x_hi = std::min(sx + kCityReach, cells.x0 + 15);
  for (int64_t z = z_lo; z <= z_hi; ++z) {
    for (int64_t x = x_lo; x <= x_hi; ++x) {
      level_column(cells, x, z, g, kCityLevelHeight);
      if (is_city_road(x - sx, z - sz)) cells.set(x, g, z, id::COBBLESTONE);
    }
  }
}

void stamp_street_lamps(ColumnCells& cells, int64_t sx, int64_t sz, int32_t g) {
  for (int32_t dz = -kRoadExtent; dz <= kRoadExtent; dz += kRoadSpacing) {
    for (int32_t dx = -kRoadExtent; dx <= kRoadExtent; dx += kRoadSpacing) {
      if (!has_street_lamp(dx, dz)) continue;
      cells.set(sx + dx, g + 1, sz + dz, id::FENCE);
      cells.set(sx + dx, g + 2, sz + dz, id::FENCE);
      cells.set(sx + dx, g + 3, sz + dz, id::TORCH);
    }
  }
}

// Expects a point inside the box: a point outside it that lines up with one of the four edges
// would also count as rim.
bool on_box_rim(int64_t x, int64_t z, int64_t x1, int64_t z1, int64_t x2, int64_t z2) {
  return x == x1 || x == x2 || z == z1 || z == z2;
}

void stamp_tower(ColumnCells& cells, int64_t px, int64_t pz, int32_t g) {
  const int64_t x1 = px - 3, x2 = px + 3, z1 = pz - 3, z2 = pz + 3;
  if (!cells.touches(x1, z1, x2, z2)) return;
  for (int64_t z = z1; z <= z2; ++z) {
    for (int64_t x = x1; x <= x2; ++x) {
      bool rim = on_box_rim(x, z, x1, z1, x2, z2);
      if (!rim) {
        cells.set(x, g, z, id::COBBLESTONE);
        for (int32_t y = g + 1; y <= g + 11; ++y) cells.set(x, y, z, id::AIR);
      } else {
        // The middle column of each wall has glass at g + 4 and g + 8; the door column gets it
        // too, since its opening ends at g + 2.
        bool wall_middle = x == px || z == pz;
        bool door = x == px + 3 && z == pz;  // the +x wall faces the city centre
        for (int32_t y = g + 1; y <= g + 11; ++y) {
          uint8_t block = id::STONE_BRICK;
          if (door && y <= g + 2) {
            block = id::AIR;
          } else if (wall_middle && (y == g + 4 || y == g + 8)) {
            block = id::GLASS;
          }
          cells.set(x, y, z, block);
        }
      }
      cells.set(x, g + 12, z, id::STONE_BRICK);
      // Battlements fill every second rim cell by the parity of the world coordinates. The four
      // corners share the parity of px + pz, so the two corner torches below replace battlements
      // when that sum is even and stand on the bare roof when it is odd.
      if (rim && ((x + z) & 1) == 0) cells.set(x, g + 13, z, id::COBBLESTONE);
    }
  }
  // The top ladder cell replaces a roof block: the hatch onto the roof.
  for (int32_t y = g + 1; y <= g + 12; ++y) cells.set(px - 2, y, pz, id::LADDER);
  cells.set(px, g + 13, pz, id::FENCE);
  cells.set(px, g + 14, pz, id::FENCE);
  cells.set(px, g + 15, pz, id::FLAG);
  cells.set(px - 3, g + 13, pz - 3, id::TORCH);
  cells.set(px + 3, g + 13, pz + 3, id::TORCH);
}

// Expects facing to be one step along a single axis. With fx = 1 the door is centred at (px + 4,
// pz) and the furnishings line the wall at px - 4.
void stamp_blacksmith(ColumnCells& cells, int64_t px, int64_t pz, Facing facing, int32_t g) {
  const int64_t x1 = px - 4, x2 = px + 4, z1 = pz - 3, z2 = pz + 3;
  if (!cells.touches(x1, z1, x2, z2)) return;
  const int64_t fx = facing.fx, fz = facing.fz;
  const int64_t door_x = px + 4 * fx, door_z = pz + 3 * fz;
  for (int64_t z = z1; z <= z2; ++z) {
    for (int64_t x = x1; x <= x2; ++x) {
      if (!on_box_rim(x, z, x1, z1, x2, z2)) {
        cells.set(x, g, z, id::STONE);
        for (int32_t y = g + 1; y <= g + 3; ++y) cells.set(x, y, z, id::AIR);
      } else {
        bool corner = (x == x1 || x == x2) && (z == z1 || z == z2);
        bool on_door_wall = fx != 0 ? x == door_x : z == door_z;
        // The opening is three cells wide and two high. Being tested before the window case, it
        // also keeps glass out of the door wall.
        bool door = !corner && on_door_wall && abs64(x - door_x) + abs64(z - door_z) <= 1;
        bool wall_middle = (z == pz && (x == x1 || x == x2)) || (x == px && (z == z1 || z == z2));
        for (int32_t y = g + 1; y <= g + 3; ++y) {
          uint8_t block = id::COBBLESTONE;
          if (corner) {
            block = id::STONE_BRICK;
          } else if (door) {
            block = y <= g + 2 ? id::AIR : id::COBBLESTONE;
          } else if (wall_middle && y == g + 2) {
            block = id::GLASS;
          }
          cells.set(x, y, z, block);
        }
      }
      cells.set(x, g + 4, z, id::STONE_BRICK);
    }
  }
  // Along the back wall, opposite the door.
  const int64_t bx = px - 3 * fx, bz = pz - 2 * fz;
  // One step along the back wall, at right angles to facing. For fx = 1 it is (0, 1): torch,
  // furnace, free cell, furnace and chest run from pz - 2 to pz + 2, exactly the inner width.
  const int64_t qx = abs64(fz), qz = abs64(fx);
  cells.set(bx - qx, g + 1, bz - qz, id::FURNACE);
  cells.set(bx + qx, g + 1, bz + qz, id::FURNACE);
  cells.set(px, g + 1, pz, id::IRON_BLOCK);
  cells.set(bx + 2 * qx, g + 1, bz + 2 * qz, id::CHEST);
  cells.set(bx - 2 * qx, g + 1, bz - 2 * qz, id::TORCH);
  // The chimney rises from the roof above the gap between the furnaces.
  cells.set(bx, g + 5, bz, id::COBBLESTONE);
  cells.set(bx, g + 6, bz, id::COBBLESTONE);
}

void stamp_city_house(ColumnCells& cells, uint64_t seed, int32_t plot, int64_t px, int64_t pz, Facing facing,
                      int32_t g) {
  // Hashing only the seed, position and plot gives every chunk the same house. A hash of 437
  // yields 4, 3, 2 and 3 for the four drawn fields. The values 80..115 in the middle stay clear of
  // the 40s and 50s that the pen animals draw with the same salt.
  uint64_t h = noise::hash3(seed ^ worldgen::SALT_SETTLEMENTS, static_cast<int32_t>(px), 80 + plot, static_cast<int32_t>(pz));
  House house{px,
              pz,
              static_cast<int32_t>(2 + h % 3),
              static_cast<int32_t>(2 + (h >> 2) % 3),
              static_cast<uint8_t>((h >> 4) % 5),
              static_cast<uint8_t>((h >> 7) & 3),
              facing};
  stamp_house(cells, house, g);
}

}  // namespace

// Plots 14, 15, 20 and 21 surround the central crossing. Pens 0 and 35 are the corners at (-45,
// -45) and (45, 45), which settlement_animal_spawns repeats as fixed offsets, so moving a pen
// means changing both.
CityBuilding city_building(int32_t plot_index) {
  switch (plot_index) {
    case 21: return CityBuilding::Well;
    case 15:
    case 20: return CityBuilding::Stall;
    case 14: return CityBuilding::Tower;
    case 7: return CityBuilding::Blacksmith;
    case 0:
    case 35: return CityBuilding::Pen;
    default: return CityBuilding::House;
  }
}

// Roads are three columns wide: offset 19 is road beside the line at 18, offset 20 is not. The
// extent check limits which lines count, not how long they run; the caller's bounds end them.
bool is_city_road(int64_t dx, int64_t dz) {
  int64_t rx = nearest_road(dx);
  int64_t rz = nearest_road(dz);
  return (abs64(rz) <= kRoadExtent && abs64(dz - rz) <= 1) || (abs64(rx) <= kRoadExtent && abs64(dx - rx) <= 1);
}

// Meaningful only for multiples of 18, as the division would round other offsets onto a crossing.
bool has_street_lamp(int32_t dx, int32_t dz) {
  // A checkerboard of crossings; the central crossing holds none.
  return (dx + dz) / kRoadSpacing % 2 == 0 && std::max(std::abs(dx), std::abs(dz)) >= 10;
}

void stamp_city(ColumnCells& cells, uint64_t seed, const Settlement& c) {
  const int64_t sx = c.x, sz = c.z;
  const int32_t g = c.y;
  level_and_pave(cells, sx, sz, g);
  stamp_street_lamps(cells, sx, sz, g);
  for (int32_t i = 0; i < static_cast<int32_t>(CITY_PLOTS.size()); ++i) {
    auto [dx, dz] = CITY_PLOTS[i];
    int64_t px = sx + dx, pz = sz + dz;
    Facing facing = facing_toward_centre(dx, dz);
    switch (city_building(i)) {
      case CityBuilding::Well: stamp_well(cells, px, pz, g); break;
      case CityBuilding::Stall: stamp_stall(cells, px, pz, g); break;
      case CityBuilding::Tower: stamp_tower(cells, px, pz, g); break;
      case CityBuilding::Blacksmith: stamp_blacksmith(cells, px, pz, facing, g); break;
      case CityBuilding::Pen: stamp_pen(cells, px, pz, 5, 4, facing, g); break;
      case CityBuilding::House: stamp_city_house(cells, seed, i, px, pz, facing, g); break;
    }
  }
}

}  // namespace voxel::structures
