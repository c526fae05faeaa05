// City layout: a levelled square of 113 x 113 columns crossed by cobblestone roads
// with street lamps, and 36 plots holding a well, two stalls, two pens, a tower, a
// blacksmith and 29 houses. Stamped like a village, each chunk keeping its own cells.
#pragma once
#include <array>
#include <cstdint>

#include "voxel/structures.hpp"
#include "voxel/structures_cells.hpp"
#include "voxel/structures_village.hpp"

namespace voxel::structures {

struct PlotOffset {
  int32_t dx;
  int32_t dz;
};

// Plot centres from the city centre: rows of dz = -45 .. 45 in steps of 18, each row
// dx = -45 .. 45.
inline constexpr std::array<PlotOffset, 36> CITY_PLOTS = [] {
  std::array<PlotOffset, 36> plots{};
  for (int32_t i = 0; i < 36; ++i) plots[i] = {-45 + 18 * (i % 6), -45 + 18 * (i / 6)};
  return plots;
}();

enum class CityBuilding : uint8_t { House, Well, Stall, Tower, Blacksmith, Pen };
CityBuilding city_building(int32_t plot_index);

// Whether the column at offset (dx, dz) from the centre is road, and whether a road
// crossing at offset (dx, dz) carries a street lamp.
bool is_city_road(int64_t dx, int64_t dz);
bool has_street_lamp(int32_t dx, int32_t dz);

void stamp_city(ColumnCells& cells, uint64_t seed, const Settlement& c);

}  // namespace voxel::structures
