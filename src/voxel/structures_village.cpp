// Settlement stamping: the entry point for villages and cities, the levelling of
// settlement ground, the shared buildings and the village layout. Later writes win,
// so the order of the steps below is part of the layout.
#include "voxel/structures_village.hpp"

#include <algorithm>
#include <cstdlib>

#include "voxel/block.hpp"
#include "voxel/noise.hpp"
#include "voxel/structures_city.hpp"
#include "voxel/structures_stamp.hpp"
#include "voxel/worldgen.hpp"

namespace voxel::structures {

namespace {

namespace id = voxel::block;

constexpr int32_t sign(int64_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// Loose ground under a settlement: what the dirt fill walks through.
bool is_fill_through(uint8_t stored) { return stored == id::AIR || stored == id::WATER || stored >= id::BLOCK_COUNT; }

// Walks from each slot to the centre in n steps, n being the longer offset and at least 1, so a
// slot at the centre cannot divide by zero. Slot (17, 0) lays gravel from x = 17 down to 3 and
// stops at 2, which keeps the ground around the well free. The stretch inside a house is covered
// later by its floor.
void stamp_paths(ColumnCells& cells, int64_t sx, int64_t sz, int32_t g) {
  for (SlotOffset slot : VILLAGE_SLOTS) {
    int32_t n = std::max({std::abs(slot.ox), std::abs(slot.oz), 1});
    for (int32_t s = 0; s <= n; ++s) {
      // Integer division truncates toward zero, which keeps the line symmetric.
      int32_t px = slot.ox + (s * -slot.ox) / n;
      int32_t pz = slot.oz + (s * -slot.oz) / n;
      if (std::max(std::abs(px), std::abs(pz)) < 3) break;
      cells.set(sx + px, g, sz + pz, id::GRAVEL);
    }
  }
}

void stamp_lamp(ColumnCells& cells, int64_t x, int64_t z, int32_t g) {
  cells.set(x, g + 1, z, id::FENCE);
  cells.set(x, g + 2, z, id::FENCE);
  cells.set(x, g + 3, z, id::TORCH);
}

}  // namespace

// The longer offset decides the axis: (0, 17) gives {0, -1}, (12, 12) gives {-1, 0}. At the centre
// itself both steps are zero, and a house or pen given that facing gets no opening.
Facing facing_toward_centre(int32_t dx, int32_t dz) {
  if (std::abs(dx) < std::abs(dz)) return {0, -sign(dz)};
  return {-sign(dx), 0};
}

void level_column(ColumnCells& cells, int64_t x, int64_t z, int32_t g, int32_t height) {
  if (!cells.holds_column(x, z)) return;
  cells.set(x, g, z, id::GRASS);
  // The last layer cleared is g + height - 1, capped at 255: g = 64 with height 20 clears 65 to
  // 83, g = 250 clears 251 to 255.
  int32_t clear_top = std::min(g + height, 256) - 1;
  for (int32_t y = g + 1; y <= clear_top; ++y) cells.set(x, y, z, id::AIR);
  if (g - 1 < 3) return;
  // The four layers g - 1 to g - 4 become dirt whatever they held; deeper ones only while they are
  // loose. With g = 64 that is 63 to 60, then on down through a cave or lake. The loop ends at the
  // first solid block below those, or once layer 3 is filled, so layers 0 to 2 stay untouched.
  for (int32_t y = g - 1;; --y) {
    uint8_t below = cells.get(x, y, z);
    if (y >= g - 4 || is_fill_through(below)) {
      cells.set(x, y, z, id::DIRT);
      if (y <= 3) return;
      continue;
    }
    // Solid ground reached: water trapped beneath it would drain into the site later.
    if (y >= 4) {
      for (int32_t wy = 3; wy <= y - 1; ++wy) {
        if (cells.get(x, wy, z) == id::WATER) cells.set(x, wy, z, id::DIRT);
      }
    }
    return;
  }
}

// The water at g - 1 and g gets no wall here; in a village the levelled ground beside it holds it
// in. Levelling must come before, as it would overwrite the whole well.
void stamp_well(ColumnCells& cells, int64_t wx, int64_t wz, int32_t g) {
  cells.set(wx, g - 2, wz, id::COBBLESTONE);
  cells.set(wx, g - 1, wz, id::WATER);
  cells.set(wx, g, wz, id::WATER);
  for (int64_t dz = -1; dz <= 1; ++dz) {
    for (int64_t dx = -1; dx <= 1; ++dx) {
      if (dx != 0 || dz != 0) cells.set(wx + dx, g + 1, wz + dz, id::COBBLESTONE);
    }
  }
  for (int32_t y = g + 2; y <= g + 3; ++y) {
    cells.set(wx - 1, y, wz - 1, id::FENCE);
    cells.set(wx + 1, y, wz + 1, id::FENCE);
  }
  for (int64_t dz = -1; dz <= 1; ++dz) {
    for (int64_t dx = -1; dx <= 1; ++dx) cells.set(wx + dx, g + 4, wz + dz, id::PLANKS);
  }
  cells.set(wx, g + 5, wz, id::TORCH);
}

// Writes no air into the room: it is empty because level_column cleared it before. The door is in
// the middle of the wall that `facing` points at: hx = 17, ax = 2 and facing {-1, 0} put it at x =
// 15.
void stamp_house(ColumnCells& cells, const House& house, int32_t g) {
  const HouseStyle& style = HOUSE_STYLES[house.style % HOUSE_STYLES.size()];
  int64_t x1 = house.hx - house.ax, x2 = house.hx + house.ax;
  int64_t z1 = house.hz - house.az, z2 = house.hz + house.az;
  // The roof does not overhang, so the rectangle of the walls bounds everything written below.
  if (!cells.touches(x1, z1, x2, z2)) return;
  int64_t door_x = house.facing.fx > 0 ? x2 : house.facing.fx < 0 ? x1 : house.hx;
  int64_t door_z = house.facing.fz > 0 ? z2 : house.facing.fz < 0 ? z1 : house.hz;
  for (int64_t z = z1; z <= z2; ++z) {
    for (int64_t x = x1; x <= x2; ++x) {
      bool edge_x = x == x1 || x == x2;
      bool edge_z = z == z1 || z == z2;
      if (!edge_x && !edge_z) {
        cells.set(x, g, z, id::PLANKS);
        continue;
      }
      if (edge_x && edge_z) {
        for (int32_t y = g + 1; y <= g + 3; ++y) cells.set(x, y, z, style.corner);
        continue;
      }
      bool middle = (edge_z && x == house.hx) || (edge_x && z == house.hz);
      if (middle) {
        bool door = x == door_x && z == door_z;
        cells.set(x, g + 1, z, door ? id::AIR : style.wall);
        cells.set(x, g + 2, z, door ? id::AIR : id::GLASS);
        cells.set(x, g + 3, z, style.wall);
        continue;
      }
      for (int32_t y = g + 1; y <= g + 3; ++y) cells.set(x, y, z, style.wall);
    }
  }
  // Each layer is one block smaller on every side until the shorter side runs out. With ax = 2 and
  // az = 3 the layers are 5 by 7 at g + 4, 3 by 5 at g + 5 and 1 by 3 at g + 6.
  for (int64_t t = 0; x1 + t <= x2 - t && z1 + t <= z2 - t; ++t) {
    for (int64_t z = z1 + t; z <= z2 - t; ++z) {
      for (int64_t x = x1 + t; x <= x2 - t; ++x) cells.set(x, g + 4 + t, z, style.roof);
    }
  }
  // Opposite inner corners, distinct when ax or az is at least 2. Doors sit at the middle of a
  // wall, so with both at least 2 neither piece blocks the way in.
  cells.set(x1 + 1, g + 1, z1 + 1, id::TORCH);
  cells.set(x2 - 1, g + 1, z2 - 1, FURNITURE[house.furniture % FURNITURE.size()]);
}

void stamp_stall(ColumnCells& cells, int64_t mx, int64_t mz, int32_t g) {
  for (int64_t dz : {-2, 2}) {
    for (int64_t dx : {-2, 2}) {
      cells.set(mx + dx, g + 1, mz + dz, id::FENCE);
      cells.set(mx + dx, g + 2, mz + dz, id::FENCE);
    }
  }
  for (int64_t z = mz - 2; z <= mz + 2; ++z) {
    for (int64_t x = mx - 2; x <= mx + 2; ++x) {
      // Stripes by world parity, so neighbouring stalls agree.
      bool even = ((x + z) & 1) == 0;
      // For a negative sum `& 1` still gives 0 or 1, where % 2 could give -1: x = -3, z = 0 is odd
      // and gets white wool.
      cells.set(x, g + 3, z, even ? id::RED_WOOL : id::WHITE_WOOL);
    }
  }
  cells.set(mx - 1, g + 1, mz, id::STRAW);
  cells.set(mx + 1, g + 1, mz - 1, id::PUMPKIN);
  cells.set(mx + 1, g + 1, mz + 1, id::FRUIT_BLOCK);
}

// ex and ez run from the centre to the fence. The village pen at offset (0, -17) with ex = 4 and
// ez = 3 faces {0, 1}, so its gate is at offset (0, -14), where the gravel path passes.
void stamp_pen(ColumnCells& cells, int64_t px, int64_t pz, int32_t ex, int32_t ez, Facing facing, int32_t g) {
  int64_t gate_x = px + int64_t{ex} * facing.fx;
  int64_t gate_z = pz + int64_t{ez} * facing.fz;
  for (int64_t z = pz - ez; z <= pz + ez; ++z) {
    for (int64_t x = px - ex; x <= px + ex; ++x) {
      bool border = x == px - ex || x == px + ex || z == pz - ez || z == pz + ez;
      if (!border) continue;
      bool gate = x == gate_x && z == gate_z;
      cells.set(x, g + 1, z, gate ? id::GATE_CLOSED : id::FENCE);
    }
  }
  cells.set(px - (ex - 1), g + 1, pz - (ez - 1), id::STRAW);
}

// Levelling comes first because it clears everything above g, and the paths precede the houses so
// that floors replace the gravel indoors.
void stamp_village(ColumnCells& cells, uint64_t seed, const Settlement& v) {
  const int64_t sx = v.x, sz = v.z;
  const int32_t g = v.y;
  // Only the overlap of the footprint's square with this chunk's 16 by 16 columns is visited.
  for (int64_t z = std::max(sz - kVillageReach, cells.z0); z <= std::min(sz + kVillageReach, cells.z0 + 15); ++z) {
    for (int64_t x = std::max(sx - kVillageReach, cells.x0); x <= std::min(sx + kVillageReach, cells.x0 + 15); ++x) {
      if (in_village_footprint(x - sx, z - sz)) level_column(cells, x, z, g, kVillageLevelHeight);
    }
  }
  stamp_paths(cells, sx, sz, g);
  for (int64_t dz : {7, -7}) {
    for (int64_t dx : {7, -7}) stamp_lamp(cells, sx + dx, sz + dz, g);
  }
  stamp_well(cells, sx, sz, g);
  for (int32_t slot = 0; slot < static_cast<int32_t>(VILLAGE_SLOTS.size()); ++slot) {
    auto [ox, oz] = VILLAGE_SLOTS[slot];
    int64_t hx = sx + ox, hz = sz + oz;
    Facing facing = facing_toward_centre(ox, oz);
    if (slot <= 5) {
      // Hashed from the world position and the slot, not from the chunk, so every chunk that holds
      // a part of this house arrives at the same one.
      uint64_t h = noise::hash3(seed ^ worldgen::SALT_SETTLEMENTS, static_cast<int32_t>(hx), 60 + slot, static_cast<int32_t>(hz));
      // Bit 0 widens x, bit 1 widens z, the bits from 2 up choose the style and bits 5 and 6 the
      // furniture. h = 102 gives ax = 2, az = 3, style 25 % 5 = 0 and furniture 3.
      House house{hx,
                  hz,
                  static_cast<int32_t>(2 + (h & 1)),
                  static_cast<int32_t>(2 + ((h >> 1) & 1)),
                  static_cast<uint8_t>((h >> 2) % 5),
                  static_cast<uint8_t>((h >> 5) & 3),
                  facing};
      stamp_house(cells, house, g);
      if (slot == 0) {
        // Against the wall opposite the door, clear of the torch and the furniture.
        cells.set(hx - int64_t{facing.fx} * (house.ax - 1), g + 1, hz - int64_t{facing.fz} * (house.az - 1), id::CHEST);
      }
    } else if (slot == 6) {
      stamp_pen(cells, hx, hz, 4, 3, facing, g);
    } else {
      stamp_stall(cells, hx, hz, g);
    }
  }
}

// Cities are stamped after all villages, so a city wins wherever the two overlap.
void stamp_settlements(uint64_t seed, int32_t cx, int32_t cz, std::span<uint8_t> blocks) {
  ColumnCells cells(blocks, cx, cz);
  const int64_t x0 = cells.x0, z0 = cells.z0;
  // The chunk spans z0 to z0 + 15; widened by the village reach of 26 that is z0 - 26 to z0 + 41.
  // floor_div is needed for negative coordinates: a block just below zero belongs to cell -1,
  // where plain division would give 0.
  for (int64_t vz = base::num::floor_div(z0 - 26, int64_t{VILLAGE_CELL}); vz <= base::num::floor_div(z0 + 41, int64_t{VILLAGE_CELL}); ++vz) {
    for (int64_t vx = base::num::floor_div(x0 - 26, int64_t{VILLAGE_CELL}); vx <= base::num::floor_div(x0 + 41, int64_t{VILLAGE_CELL});
         ++vx) {
      auto v = village_at(seed, static_cast<int32_t>(vx), static_cast<int32_t>(vz));
      if (!v || !cells.touches(int64_t{v->x} - kVillageReach, int64_t{v->z} - kVillageReach,
                               int64_t{v->x} + kVillageReach, int64_t{v->z} + kVillageReach)) {
        continue;
      }
      stamp_village(cells, seed, *v);
    }
  }
  // The same search with the city reach of 56, hence z0 - 56 to z0 + 71.
  for (int64_t qz = base::num::floor_div(z0 - 56, int64_t{CITY_CELL}); qz <= base::num::floor_div(z0 + 71, int64_t{CITY_CELL}); ++qz) {
    for (int64_t qx = base::num::floor_div(x0 - 56, int64_t{CITY_CELL}); qx <= base::num::floor_div(x0 + 71, int64_t{CITY_CELL}); ++qx) {
      auto c = city_at(seed, static_cast<int32_t>(qx), static_cast<int32_t>(qz));
      if (!c || !cells.touches(int64_t{c->x} - kCityReach, int64_t{c->z} - kCityReach, int64_t{c->x} + kCityReach,
                               int64_t{c->z} + kCityReach)) {
        continue;
      }
      stamp_city(cells, seed, *c);
    }
  }
}

}  // namespace voxel::structures
