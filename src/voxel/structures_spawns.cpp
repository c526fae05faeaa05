// Starting carts and animals, from the same draws that build the tunnels and pens.
#include "voxel/structures_spawns.hpp"

#include <numbers>

#include "voxel/noise.hpp"
#include "voxel/structures.hpp"
#include "voxel/structures_mines.hpp"
#include "voxel/worldgen.hpp"

namespace voxel::structures {

namespace {

// Derives the starting carts and pen animals from the seed alone, without reading blocks. Carts
// come from the mineshaft_at draws that also dig the tunnels, and animals from the settlement
// lists plus fixed pen offsets, so both must stay in step with the stamping code or spawns would
// miss their rails and pens.
constexpr int32_t kCartArea = 4;  // mineshaft cells -4..4 along each axis
// A quarter of a full circle, the yaw that turns a cart from +x to +z.
constexpr float kHalfTurn = std::numbers::pi_v<float> / 2.0f;
constexpr float kFullTurn = 2.0f * std::numbers::pi_v<float>;
constexpr float kCartLift = 0.08f;  // above the bottom of the rail cell
constexpr int32_t kVillageRadius = 2000;
constexpr int32_t kCityRadius = 3000;

// Takes the pen's centre column and ground height. For px = 45, g = 70, pz = 45 the first animal
// stands at (44.0, 71.0, 44.5). Kind and yaw use separate hash inputs, 40 + i and 50 + i, so
// neither follows from the other.
void add_pen_animals(std::vector<AnimalSpawn>& animals, uint64_t seed, int32_t px, int32_t pz, int32_t g) {
  const uint64_t s = seed ^ worldgen::SALT_SETTLEMENTS;
  const float a = static_cast<float>(px) + 0.5f;
  const float b = static_cast<float>(g) + 1.0f;
  const float c = static_cast<float>(pz) + 0.5f;
  const float offsets[3][2] = {{-1.5f, -1.0f}, {1.5f, 0.5f}, {0.0f, 1.5f}};
  for (int32_t i = 0; i < 3; ++i) {
    AnimalSpawn animal;
    animal.kind = static_cast<uint8_t>(noise::hash3(s, px, 40 + i, pz) % 3);
    animal.yaw = noise::hash01(s, px, 50 + i, pz) * kFullTurn;
    animal.x = a + offsets[i][0];
    animal.y = b;
    animal.z = c + offsets[i][1];
    animals.push_back(animal);
  }
}

}  // namespace

std::vector<CartSpawn> mineshaft_cart_spawns(uint64_t seed) {
  std::vector<CartSpawn> carts;
  for (int32_t cz = -kCartArea; cz <= kCartArea; ++cz) {
    for (int32_t cx = -kCartArea; cx <= kCartArea; ++cx) {
      auto shaft = mineshaft_at(seed, cx, cz);
      if (!shaft) continue;
      // The rail layer lies one above the tunnel floor; the cart stands on its fourth cell.
      const float level = static_cast<float>(shaft->floor + 1);
      // Must match the start column set in mineshaft_at. For cx = -1 it is -42, so a cart on a
      // tunnel along x stands at -38.5, the middle of rail cell -39.
      const int32_t bx = cx * kMineshaftCell + 6;
      const int32_t bz = cz * kMineshaftCell + 6;
      CartSpawn cart;
      cart.y = level + kCartLift;
      if (shaft->along_z) {
        cart.x = static_cast<float>(bx) + 0.5f;
        cart.z = static_cast<float>(bz + 3) + 0.5f;
        cart.yaw = kHalfTurn;
      } else {
        cart.x = static_cast<float>(bx + 3) + 0.5f;
        cart.z = static_cast<float>(bz) + 0.5f;
        cart.yaw = 0.0f;
      }
      carts.push_back(cart);
    }
  }
  return carts;
}

std::vector<AnimalSpawn> settlement_animal_spawns(uint64_t seed) {
  std::vector<AnimalSpawn> animals;
  for (const Settlement& v : villages_near(seed, kVillageRadius)) add_pen_animals(animals, seed, v.x, v.z - 17, v.y);
  for (const Settlement& c : cities_near(seed, kCityRadius)) {
    // These are the centres of city plots 35 and 0, the two pens.
    add_pen_animals(animals, seed, c.x + 45, c.z + 45, c.y);
    add_pen_animals(animals, seed, c.x - 45, c.z - 45, c.y);
  }
  return animals;
}

}  // namespace voxel::structures
