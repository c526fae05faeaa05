// Where a new world's starting carts and animals stand: carts on the mineshaft rails
// near the origin, three animals in every pen of the villages and cities near it.
// Pure functions of the seed, run on the event-loop thread when a world starts.
#pragma once
#include <cstdint>
#include <vector>

namespace voxel::structures {

struct CartSpawn {
  float x;
  float y;    // the cart's bottom
  float z;
  float yaw;  // 0 along +x, pi / 2 along +z
};

struct AnimalSpawn {
  float x;
  float y;  // the animal's feet
  float z;
  uint8_t kind;  // 0 chicken, 1 bunny, 2 sheep
  float yaw;     // 0 up to 2 pi
};

// One cart per mineshaft of the cells -4..4 on each axis, rows from -z, cell (0, 0) excluded.
std::vector<CartSpawn> mineshaft_cart_spawns(uint64_t seed);
// Three animals per pen: villages within 2000 blocks of the origin, then cities within 3000.
std::vector<AnimalSpawn> settlement_animal_spawns(uint64_t seed);

}  // namespace voxel::structures
