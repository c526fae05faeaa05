// Settlement stamping: the levelled ground, the buildings villages and cities share
// (well, house, market stall, animal pen) and the village layout. A settlement is
// stamped whole by every chunk column it touches, which keeps only its own cells.
#pragma once
#include <array>
#include <cstdint>

#include "voxel/structures.hpp"
#include "voxel/structures_cells.hpp"

namespace voxel::structures {

struct HouseStyle {
  uint8_t wall;
  uint8_t corner;
  uint8_t roof;
};

inline constexpr std::array<HouseStyle, 5> HOUSE_STYLES = {{
    {9, 7, 9},     // planks, trunk posts, plank roof
    {4, 7, 9},     // cobblestone, trunk posts, plank roof
    {9, 4, 4},     // planks, cobblestone posts and roof
    {42, 7, 9},    // sandstone, trunk posts, plank roof
    {33, 44, 44},  // brick, stone-brick posts and roof
}};

// Bed, workbench, bookshelf, straw: the one piece of furniture of a house.
inline constexpr std::array<uint8_t, 4> FURNITURE = {30, 28, 50, 54};

struct SlotOffset {
  int32_t ox;
  int32_t oz;
};

// Offsets from a village centre: slots 0..5 houses, 6 the animal pen, 7 the market stall.
inline constexpr std::array<SlotOffset, 8> VILLAGE_SLOTS = {{
    {17, 0}, {12, 12}, {0, 17}, {-12, 12}, {-17, 0}, {-12, -12}, {0, -17}, {12, -12}}};

inline constexpr int32_t kVillageLevelHeight = 20;  // air cleared above the ground
inline constexpr int32_t kCityLevelHeight = 24;
inline constexpr int32_t kVillageReach = 26;  // the footprint's half-width
inline constexpr int32_t kCityReach = 56;

// The unit step from an offset toward the settlement centre; the x step on diagonals.
struct Facing {
  int32_t fx;
  int32_t fz;
};
Facing facing_toward_centre(int32_t dx, int32_t dz);

struct House {
  int64_t hx, hz;    // centre column
  int32_t ax, az;    // centre to wall along x and z
  uint8_t style;     // row of HOUSE_STYLES
  uint8_t furniture; // index into FURNITURE
  Facing facing;     // toward the settlement centre: the door's wall
};

// Grass at g, air above up to g + height - 1, dirt filled below down to solid ground.
void level_column(ColumnCells& cells, int64_t x, int64_t z, int32_t g, int32_t height);
void stamp_well(ColumnCells& cells, int64_t wx, int64_t wz, int32_t g);
void stamp_house(ColumnCells& cells, const House& house, int32_t g);
void stamp_stall(ColumnCells& cells, int64_t mx, int64_t mz, int32_t g);
void stamp_pen(ColumnCells& cells, int64_t px, int64_t pz, int32_t ex, int32_t ez, Facing facing, int32_t g);

// The whole village v, as far as it falls into the chunk of `cells`.
void stamp_village(ColumnCells& cells, uint64_t seed, const Settlement& v);

}  // namespace voxel::structures
