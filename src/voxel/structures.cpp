/*
 * Turns the world seed into the places of portals, the home plot, villages and cities by hashing,
 * then moves or rejects them by terrain height and distance. The rules depend on each other in one
 * direction: portal spots look at no settlement, cities keep clear of portals, and villages keep
 * clear of both. Settlements pass two stages, a candidate made from hashes alone and then the
 * ground, portal and city tests. Results are recomputed on each call, so the cheaper rejections
 * come first.
 */
#include "voxel/structures.hpp"

#include <algorithm>
#include <numbers>

#include "base/num.hpp"
#include "voxel/noise.hpp"
#include "voxel/trig.hpp"
#include "voxel/worldgen.hpp"

namespace voxel::structures {

namespace {

using noise::hash01;
using noise::hash3;

int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

bool valid_spot(int32_t kind, int32_t index) {
  if (kind >= 0 && kind <= 2) return index == 0 || index == 1;
  if (kind == 100 || kind == 101) return index == 3;
  return false;
}

// The site rule itself, for a known-valid spot.
ColumnXZ spot_xz(uint64_t seed, int32_t kind, int32_t index) {
  uint64_t s = seed ^ worldgen::SALT_PORTALS;
  float angle = hash01(s, kind, 2 * index, 11) * (2.0f * std::numbers::pi_v<float>);
  // Each spot gets a ring of its own: for rolls from 0 to 1 the radius runs 220 to 380 for kind 0
  // index 0, 410 to 570 for index 1, and 600 to 760 for kind 1 index 0. The 30 block gaps keep the
  // rings apart.
  float base = static_cast<float>(220 + 380 * kind + 190 * index);
  float radius = hash01(s, kind, 2 * index + 1, 23) * 160.0f + base;
  trig::SinCos sc = trig::sincos(angle);
  ColumnXZ spot{base::num::trunc_i32(sc.cos * radius), base::num::trunc_i32(sc.sin * radius)};
  return clear_of_home(spot);
}

bool too_close_to_portals(const std::array<ColumnXZ, 8>& spots, int32_t x, int32_t z, int64_t clearance) {
  for (const ColumnXZ& spot : spots) {
    if (!keeps_clear(spot.x, spot.z, x, z, clearance)) return true;
  }
  return false;
}

// Rejects candidate centres next to the origin, where the home plot lies.
bool near_origin(int32_t x, int32_t z, int64_t limit) { return std::max(abs64(x), abs64(z)) < limit; }

// Rounds down, also below zero: column -1 belongs to cell -1, not to cell 0.
int32_t cell_of(int64_t c, int32_t size) { return static_cast<int32_t>(base::num::floor_div(c, int64_t{size})); }

// Scans the cells that the square touches, then tests each site's own position, because a border
// cell may hold a site outside the radius. With radius 400 and cells of 384 it visits cells -2 to
// 1 on both axes, 16 in all.
template <typename SiteAt>
std::vector<Settlement> settlements_near(uint64_t seed, int32_t radius, int32_t cell_size, SiteAt site_at) {
  std::vector<Settlement> found;
  if (radius < 0) return found;
  int32_t lo = cell_of(-int64_t{radius}, cell_size);
  int32_t hi = cell_of(radius, cell_size);
  for (int32_t cz = lo; cz <= hi; ++cz) {
    for (int32_t cx = lo; cx <= hi; ++cx) {
      std::optional<Settlement> site = site_at(seed, cx, cz);
      if (site && abs64(site->x) <= radius && abs64(site->z) <= radius) found.push_back(*site);
    }
  }
  return found;
}

}  // namespace

// --- Portals, sky islands, home and spawn

ColumnXZ clear_of_home(ColumnXZ spot) {
  // One shift is always enough, as the rectangle is only 23 by 19 columns: its lowest corner (-3,
  // -3) goes to (37, 37), past both upper edges.
  if (!in_home_rect(spot.x, spot.z)) return spot;
  return {spot.x + 40, spot.z + 40};
}

std::optional<ColumnXZ> portal_xz(uint64_t seed, int32_t kind, int32_t index) {
  if (!valid_spot(kind, index)) return std::nullopt;
  return spot_xz(seed, kind, index);
}

std::array<PortalPair, 3> nether_portals(uint64_t seed) {
  std::array<PortalPair, 3> pairs{};
  for (int32_t kind = 0; kind < 3; ++kind) {
    for (int32_t index = 0; index < 2; ++index) {
      ColumnXZ spot = spot_xz(seed, kind, index);
      // The base is taken under the portal's opening, one column toward +x.
      int32_t y = portal_base_y(worldgen::surface_height(seed, spot.x + 1, spot.z));
      pairs[kind][index] = {spot.x, y, spot.z};
    }
  }
  return pairs;
}

std::array<CellXYZ, 2> end_portals(uint64_t seed) {
  std::array<CellXYZ, 2> portals{};
  for (int32_t i = 0; i < 2; ++i) {
    // Kind 100 with index 3 has a base radius of 220 + 38000 + 570 = 38790. Doubled below, that
    // puts the portal at least about 77,580 blocks from (900, 900).
    ColumnXZ p = spot_xz(seed, 100 + i, 3);
    int32_t x = 900 + 2 * p.x;
    int32_t z = 900 + 2 * p.z;
    portals[i] = {x, portal_base_y(worldgen::surface_height(seed, x, z)), z};
  }
  return portals;
}

// Callers use only the columns, but each call still costs eight terrain lookups, one for each
// portal's height.
std::array<ColumnXZ, 8> portal_spots_xz(uint64_t seed) {
  std::array<ColumnXZ, 8> spots{};
  std::array<PortalPair, 3> pairs = nether_portals(seed);
  for (size_t k = 0; k < 3; ++k) {
    for (size_t i = 0; i < 2; ++i) spots[2 * k + i] = {pairs[k][i].x, pairs[k][i].z};
  }
  std::array<CellXYZ, 2> ends = end_portals(seed);
  for (size_t i = 0; i < 2; ++i) spots[6 + i] = {ends[i].x, ends[i].z};
  return spots;
}

std::optional<CellXYZ> sky_island(uint64_t seed, unsigned index) {
  // The index is unsigned, so a negative number passed in arrives as a huge one and is refused
  // here too.
  if (index > 1) return std::nullopt;
  CellXYZ portal = end_portals(seed)[index];
  return CellXYZ{portal.x + 60, 200, portal.z + 60};
}

int32_t home_ground(uint64_t seed) { return home_ground_of(worldgen::surface_height(seed, 8, 8)); }

// The halves centre the player in a cell, and ground + 1 is the top face of the ground block:
// ground 97 puts the feet at 98.
FeetPos home_pos_on(int32_t ground) { return {4.5f, static_cast<float>(ground + 1), 5.5f}; }
FeetPos spawn_pos_on(int32_t ground) { return {5.5f, static_cast<float>(ground + 1), 10.5f}; }
FeetPos home_pos(uint64_t seed) { return home_pos_on(home_ground(seed)); }
FeetPos spawn_pos(uint64_t seed) { return spawn_pos_on(home_ground(seed)); }

// --- Settlement sites

float village_chance(int32_t cell_x, int32_t cell_z) {
  constexpr float kChance[2] = {0.3f, 0.8f};
  bool inner = cell_x >= -1 && cell_x <= 1 && cell_z >= -1 && cell_z <= 1;
  return kChance[inner ? 1 : 0];
}

std::optional<Settlement> village_candidate(uint64_t seed, int32_t cell_x, int32_t cell_z) {
  uint64_t s = seed ^ worldgen::SALT_SETTLEMENTS;
  if (hash01(s, cell_x, 0, cell_z) > village_chance(cell_x, cell_z)) return std::nullopt;
  // The third hash argument separates the rolls of a cell: 0 to 2 here, 10 to 12 for cities.
  // Offsets run from 34 to 349, so a footprint reaching 26 blocks stays within 8 to 375 of its 384
  // block cell. in_village relies on this when it looks at one cell only; keep it when changing
  // either number.
  int32_t x = base::num::wrap_add(base::num::wrap_mul(cell_x, VILLAGE_CELL),
                            static_cast<int32_t>(34 + hash3(s, cell_x, 1, cell_z) % 316));
  int32_t z = base::num::wrap_add(base::num::wrap_mul(cell_z, VILLAGE_CELL),
                            static_cast<int32_t>(34 + hash3(s, cell_x, 2, cell_z) % 316));
  // Rejected only when both coordinates are within the limit: (40, 50) is dropped, (40, 64) stays.
  if (near_origin(x, z, 64)) return std::nullopt;
  return Settlement{x, z, 0};
}

std::optional<Settlement> city_candidate(uint64_t seed, int32_t cell_x, int32_t cell_z) {
  uint64_t s = seed ^ worldgen::SALT_SETTLEMENTS;
  if (hash01(s, cell_x, 10, cell_z) > 0.34f) return std::nullopt;
  // Offsets run from 72 to 1335. With 56 blocks of footprint on each side that covers 16 to 1391,
  // inside the 1408 block cell, as in_city needs.
  int32_t x = base::num::wrap_add(base::num::wrap_mul(cell_x, CITY_CELL),
                            static_cast<int32_t>(72 + hash3(s, cell_x, 11, cell_z) % 1264));
  int32_t z = base::num::wrap_add(base::num::wrap_mul(cell_z, CITY_CELL),
                            static_cast<int32_t>(72 + hash3(s, cell_x, 12, cell_z) % 1264));
  if (near_origin(x, z, 300)) return std::nullopt;
  return Settlement{x, z, 0};
}

std::optional<int32_t> plot_ground_of(const std::array<int32_t, 9>& heights, int32_t tolerance, int32_t lowest) {
  int32_t centre = heights[4];
  if (centre < 98) return std::nullopt;
  auto [low, high] = std::minmax_element(heights.begin(), heights.end());
  if (*low < lowest) return std::nullopt;
  // Compares the extremes of all nine samples, not each with the centre. With tolerance 7, heights
  // from 93 to 100 pass and 93 to 101 fail. The subtraction is done in 64 bits so that it cannot
  // overflow.
  if (int64_t{*high} - *low > tolerance) return std::nullopt;
  return std::min(centre, 228);
}

std::optional<int32_t> plot_ground(uint64_t seed, int32_t x, int32_t z, int32_t reach, int32_t tolerance,
                                   int32_t lowest) {
  if (worldgen::surface_height(seed, x, z) < 98) return std::nullopt;  // spares the other eight
  std::array<int32_t, 9> heights{};
  for (int32_t j = -1; j <= 1; ++j) {
    for (int32_t i = -1; i <= 1; ++i) {
      int32_t sx = base::num::wrap_add(x, base::num::wrap_mul(i, reach));
      int32_t sz = base::num::wrap_add(z, base::num::wrap_mul(j, reach));
      // Offset (0, 0) lands at index 4, where plot_ground_of expects the centre.
      heights[static_cast<size_t>((j + 1) * 3 + (i + 1))] = worldgen::surface_height(seed, sx, sz);
    }
  }
  return plot_ground_of(heights, tolerance, lowest);
}

std::optional<Settlement> city_at(uint64_t seed, int32_t cell_x, int32_t cell_z) {
  std::optional<Settlement> site = city_candidate(seed, cell_x, cell_z);
  if (!site) return std::nullopt;
  std::optional<int32_t> ground = plot_ground(seed, site->x, site->z, 48, 16, 90);
  if (!ground) return std::nullopt;
  if (too_close_to_portals(portal_spots_xz(seed), site->x, site->z, 72)) return std::nullopt;
  site->y = *ground;
  return site;
}

std::optional<Settlement> village_at(uint64_t seed, int32_t cell_x, int32_t cell_z) {
  std::optional<Settlement> site = village_candidate(seed, cell_x, cell_z);
  if (!site) return std::nullopt;
  std::optional<int32_t> ground = plot_ground(seed, site->x, site->z, 20, 7, 93);
  if (!ground) return std::nullopt;
  if (too_close_to_portals(portal_spots_xz(seed), site->x, site->z, 42)) return std::nullopt;
  // Villages give way to cities.
  int32_t z_lo = cell_of(int64_t{site->z} - 90, CITY_CELL), z_hi = cell_of(int64_t{site->z} + 90, CITY_CELL);
  int32_t x_lo = cell_of(int64_t{site->x} - 90, CITY_CELL), x_hi = cell_of(int64_t{site->x} + 90, CITY_CELL);
  for (int32_t cz = z_lo; cz <= z_hi; ++cz) {
    for (int32_t cx = x_lo; cx <= x_hi; ++cx) {
      // Asks for the built city, not the candidate, so a city that failed its own tests does not
      // push a village out.
      std::optional<Settlement> city = city_at(seed, cx, cz);
      if (city && !keeps_clear(city->x, city->z, site->x, site->z, 90)) return std::nullopt;
    }
  }
  site->y = *ground;
  return site;
}

bool in_village(uint64_t seed, int32_t x, int32_t z) {
  // Works from hashes alone, without terrain lookups.
  std::optional<Settlement> site = village_candidate(seed, cell_of(x, VILLAGE_CELL), cell_of(z, VILLAGE_CELL));
  return site && in_village_footprint(int64_t{x} - site->x, int64_t{z} - site->z);
}

bool in_city(uint64_t seed, int32_t x, int32_t z) {
  std::optional<Settlement> site = city_candidate(seed, cell_of(x, CITY_CELL), cell_of(z, CITY_CELL));
  return site && in_city_footprint(int64_t{x} - site->x, int64_t{z} - site->z);
}

std::vector<Settlement> villages_near(uint64_t seed, int32_t radius) {
  return settlements_near(seed, radius, VILLAGE_CELL, village_at);
}

std::vector<Settlement> cities_near(uint64_t seed, int32_t radius) {
  return settlements_near(seed, radius, CITY_CELL, city_at);
}

}  // namespace voxel::structures
