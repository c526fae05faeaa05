// Items lying in the world: broken blocks, thrown stacks, spilled chests. Each one ages
// and vanishes after six minutes, floats toward the nearest player once it is older than
// 0.8 s, falls and rests on solid blocks, and is handed over whole within 0.8 blocks.
// The application keeps the list and steps it when it simulates the world; event loop only.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "game/items.hpp"

namespace voxel::world {
struct World;
}

namespace game::drops {

constexpr float LIFETIME = 360.0f;
constexpr float SETTLE_AGE = 0.8f;     // younger items are neither pulled nor picked up
constexpr float ATTRACT_RANGE = 2.5f;
constexpr float PICKUP_RANGE = 0.8f;

struct DroppedItem {
  uint32_t id = 0;  // identity in network updates, numbered by the application
  uint32_t count = 0;
  std::array<float, 3> position{};
  std::array<float, 3> velocity{};
  float age = 0.0f;
  items::Item item;
};

// The whole stack of one item goes to that player.
struct Pickup {
  uint8_t player = 0;
  items::Item item;
  uint32_t count = 0;
  bool operator==(const Pickup&) const = default;
};

// A player as the items see it: id (0 the local player) and feet position.
using PlayerFeet = std::pair<uint8_t, std::array<float, 3>>;

// Steps every item in list order, removes the expired and collected ones (the rest keep
// their order) and returns the pickups in list order.
std::vector<Pickup> update(std::vector<DroppedItem>& drops, const voxel::world::World& world,
                           std::span<const PlayerFeet> players, float dt);

}  // namespace game::drops
