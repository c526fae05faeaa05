// Where the fixed places of a world stand: the three nether portal pairs, the two end
// portals and their sky islands, the home plot with the home and spawn positions, and
// the village and city sites. Pure functions of the world seed, called concurrently by
// the generation workers and the event loop; nothing is stored or cached.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace voxel::structures {

struct ColumnXZ {
  int32_t x;
  int32_t z;
  bool operator==(const ColumnXZ&) const = default;
};

struct CellXYZ {
  int32_t x;
  int32_t y;
  int32_t z;
  bool operator==(const CellXYZ&) const = default;
};

// A player's feet position.
struct FeetPos {
  float x;
  float y;
  float z;
  bool operator==(const FeetPos&) const = default;
};

// The home plot with a two-block margin: no portal spot, stream or tree root lies here.
constexpr bool in_home_rect(int32_t x, int32_t z) { return x >= -3 && x <= 19 && z >= -3 && z <= 15; }

// --- Portals, sky islands, home and spawn

// The site of portal spot (kind, index): nether pairs are kinds 0..2 with index 0 or 1,
// the end portals kinds 100 and 101 with index 3. None for any other pair.
std::optional<ColumnXZ> portal_xz(uint64_t seed, int32_t kind, int32_t index);
// Moves a circle point that falls into the home rectangle 40 blocks along +x and +z.
ColumnXZ clear_of_home(ColumnXZ spot);
// A portal base never lies below the sea surface (y 96): a spot over the sea stands on the water.
constexpr int32_t portal_base_y(int32_t ground) { return ground < 96 ? 96 : ground; }

using PortalPair = std::array<CellXYZ, 2>;
// The three pairs, each (spot 0, spot 1); y is the portal's base height.
std::array<PortalPair, 3> nether_portals(uint64_t seed);
// The six nether spots (pair 0 spot 0, pair 0 spot 1, ..., pair 2 spot 1), then the two
// end portals.
std::array<ColumnXZ, 8> portal_spots_xz(uint64_t seed);
std::array<CellXYZ, 2> end_portals(uint64_t seed);
// The centre of the sky island of end portal `index` (0 or 1); none for another index.
std::optional<CellXYZ> sky_island(uint64_t seed, unsigned index);

// The home plot's levelled ground, from the terrain height of column (8, 8).
constexpr int32_t home_ground_of(int32_t surface) { return surface < 97 ? 97 : surface > 232 ? 232 : surface; }
int32_t home_ground(uint64_t seed);
// A floor cell inside the home house, and the cell in front of its door, for ground g.
FeetPos home_pos_on(int32_t ground);
FeetPos spawn_pos_on(int32_t ground);
FeetPos home_pos(uint64_t seed);
FeetPos spawn_pos(uint64_t seed);

// --- Settlement sites

// A village or city: centre column and the height of its levelled ground (98..228).
struct Settlement {
  int32_t x;
  int32_t z;
  int32_t y;
  bool operator==(const Settlement&) const = default;
};

inline constexpr int32_t VILLAGE_CELL = 384;
inline constexpr int32_t CITY_CELL = 1408;

// The centre a cell would hold before the ground, portal and city tests (y is 0).
std::optional<Settlement> village_candidate(uint64_t seed, int32_t cell_x, int32_t cell_z);
std::optional<Settlement> city_candidate(uint64_t seed, int32_t cell_x, int32_t cell_z);
// The village chance of a cell: higher in the nine cells around the origin.
float village_chance(int32_t cell_x, int32_t cell_z);
// Footprint shapes, on the offset of a column from a centre.
constexpr bool in_village_footprint(int64_t dx, int64_t dz) {
  int64_t ax = dx < 0 ? -dx : dx, az = dz < 0 ? -dz : dz;
  return ax <= 26 && az <= 26 && ax + az < 40;
}
constexpr bool in_city_footprint(int64_t dx, int64_t dz) {
  return dx >= -56 && dx <= 56 && dz >= -56 && dz <= 56;
}

// Whether two columns are at least `clearance` apart in Chebyshev distance: villages keep
// 42 from portal spots and 90 from city centres, cities 72 from portal spots.
constexpr bool keeps_clear(int64_t ax, int64_t az, int64_t bx, int64_t bz, int64_t clearance) {
  int64_t dx = ax > bx ? ax - bx : bx - ax, dz = az > bz ? az - bz : bz - az;
  return (dx > dz ? dx : dz) >= clearance;
}

std::optional<Settlement> village_at(uint64_t seed, int32_t cell_x, int32_t cell_z);
std::optional<Settlement> city_at(uint64_t seed, int32_t cell_x, int32_t cell_z);
// Footprint tests against the candidate of the column's cell, built or not.
bool in_village(uint64_t seed, int32_t x, int32_t z);
bool in_city(uint64_t seed, int32_t x, int32_t z);
// Every built settlement with |x| <= radius and |z| <= radius, rows of cells from -z to
// +z, each row from -x to +x.
std::vector<Settlement> villages_near(uint64_t seed, int32_t radius);
std::vector<Settlement> cities_near(uint64_t seed, int32_t radius);

// The flat-ground test of a site: the ground height, or none when the site is too low
// or too uneven over the square of side 2 * reach around (x, z).
std::optional<int32_t> plot_ground(uint64_t seed, int32_t x, int32_t z, int32_t reach, int32_t tolerance,
                                   int32_t lowest);
// The same test on the nine sample heights, row by row (j = -1, 0, 1 outer, i inner);
// heights[4] is the centre.
std::optional<int32_t> plot_ground_of(const std::array<int32_t, 9>& heights, int32_t tolerance, int32_t lowest);

}  // namespace voxel::structures
