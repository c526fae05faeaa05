// The local player's hand in the world: each frame it finds the block looked at, digs it
// while the dig button is held (for a time set by the block and the held tool), tills
// grass with a hoe, places the held block into the free cell in front of the hit face,
// and keeps redstone ore that is being dug glowing for a while. It edits the world itself
// and reports what it did as events. Event-loop thread only.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "game/items.hpp"
#include "voxel/block.hpp"
#include "voxel/edit.hpp"
#include "voxel/raycast.hpp"

namespace voxel::world {
struct World;
}
namespace voxel::stream {
struct ChunkStreamer;
}
namespace game::player {
struct Player;
}

namespace game::interact {

constexpr float REACH = 5.0f;
constexpr float USE_COOLDOWN = 0.25f;  // holding the use button repeats this often
constexpr float GLOW_SECONDS = 14.0f;  // redstone ore keeps shining after the last dig
constexpr float GLOW_FADE = 1.8f;      // the last seconds of a glow fade out
constexpr uint8_t GLOW_LIGHT = 9;
constexpr size_t MAX_GLOWS = 8;        // the world shader's red-light list holds no more

enum EventKind : uint8_t {
  EVENT_BROKEN = 0,   // the cell is now air; block = what was there
  EVENT_PLACED = 1,   // block = what was placed
  EVENT_TILLED = 2,   // grass became dirt
  EVENT_GLOW = 3,     // a redstone ore cell started to glow
};

struct InteractEvent {
  uint8_t kind = 0;
  uint8_t block = 0;
  int32_t x = 0, y = 0, z = 0;
  bool operator==(const InteractEvent&) const = default;
};

using CellKey = std::array<int32_t, 3>;  // x, y, z

struct Dig {
  CellKey cell{};
  float seconds = 0.0f;  // spent on this cell so far
};

// Seconds a block takes to dig with bare hands; none for air, water and portals.
std::optional<float> hardness(uint8_t block);
// A placed block may take the place of these: air, water, flowers, tufts, mushrooms.
bool replaceable(uint8_t block);

struct Interact {
  std::optional<voxel::raycast::RayHit> target;  // the block looked at this frame
  std::map<CellKey, float> glows;                // glowing ore cells -> seconds left
  float cooldown = 0.0f;                         // until the use button may act again
  float crack = 0.0f;                            // dig progress 0..1, for the crack model
  std::optional<Dig> dig;

  // One frame. `place` is the block the selected hotbar item puts down (stairs already
  // turned to the player), `held` the item in hand or none for an empty hand. Every change
  // is in the world before its event is returned; events come glow, break, then till or
  // place.
  std::vector<InteractEvent> update(voxel::world::World& world, voxel::stream::ChunkStreamer& streamer,
                                    const player::Player& player, bool dig_held, bool use_held,
                                    std::optional<voxel::block::BlockId> place,
                                    std::optional<items::Item> held, float dt);

  // Up to MAX_GLOWS lights (cell centre x, y, z, strength 0..1), in cell order.
  std::vector<std::array<float, 4>> redstone_glows() const;

  // Changes the extra light a cell emits and marks every column whose mesh shows it.
  static void relight(voxel::world::World& world, voxel::stream::ChunkStreamer& streamer, int32_t x,
                      int32_t y, int32_t z, uint8_t old_level, uint8_t new_level);
};

}  // namespace game::interact
