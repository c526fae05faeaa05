/*
 * Runs one frame of digging and using from a single ray cast. Update first ages the cooldown and
 * the glows, then advances or drops the dig, then handles the use button, which returns early when
 * it has nothing to do. The dig, crack, glows and cooldown carry over between frames, so it has to
 * be called once per frame with that frame's dt. Block edits go through set_block_and_relight, and
 * an event is pushed only after its edit succeeded; glow light is switched through relight, and
 * redstone_glows turns the same map into lights for drawing.
 */
#include "game/interact.hpp"

#include <algorithm>
#include <cmath>

#include "game/player.hpp"
#include "voxel/chunk.hpp"
#include "voxel/light.hpp"
#include "voxel/stream.hpp"
#include "voxel/vec.hpp"
#include "voxel/world.hpp"

namespace game::interact {
namespace {

using voxel::block::BlockId;

// Marks a block that cannot be dug; hardness turns the negative value into an empty result, so
// callers do not see it.
constexpr float NOT_DIGGABLE = -1.0f;

// Bare-hand seconds per block id. Anything not named takes the ordinary 0.9 s.
constexpr std::array<float, voxel::block::BLOCK_COUNT> HARDNESS = [] {
  // Built at compile time, so an id outside the table stops the build. An id listed twice would
  // take the later time.
  std::array<float, voxel::block::BLOCK_COUNT> table{};
  for (float& seconds : table) seconds = 0.9f;
  auto set = [&table](std::initializer_list<int> ids, float seconds) {
    for (int id : ids) table[static_cast<size_t>(id)] = seconds;
  };
  set({0, 16, 67, 68, 69, 80, 81}, NOT_DIGGABLE);
  set({17, 19, 20, 21, 32, 40, 41, 52}, 0.05f);
  set({8, 51, 66}, 0.3f);
  set({10, 36}, 0.4f);
  set({22, 23, 24, 25, 26, 27}, 0.5f);
  set({1, 2, 5, 6, 34, 35, 54}, 0.55f);
  set({3, 4, 29, 33, 42, 43, 44, 45, 46, 47, 59, 76, 77, 78, 79}, 1.4f);
  set({53, 60, 61, 62, 63, 64}, 1.6f);
  set({11, 12, 13, 14, 55, 56, 57, 58}, 1.7f);
  set({48, 49}, 2.4f);
  set({15}, 4.5f);
  return table;
}();

bool is_hoe(const std::optional<items::Item>& held) {
  return held && held->is_tool() && held->b == static_cast<uint8_t>(items::ToolKind::Hoe);
}

// Does the cell [c, c + 1) overlap the player's body?
bool overlaps_player(const player::Player& player, int32_t cx, int32_t cy, int32_t cz) {
  const float x = player.position[0], y = player.position[1], z = player.position[2];
  const auto fx = static_cast<float>(cx), fy = static_cast<float>(cy), fz = static_cast<float>(cz);
  return fx < x + player::HALF_WIDTH && fy < y + player::HEIGHT && fz < z + player::HALF_WIDTH &&
         x - player::HALF_WIDTH < fx + 1.0f && y < fy + 1.0f && z - player::HALF_WIDTH < fz + 1.0f;
}

}  // namespace

// The stored byte goes through from_stored before it indexes the table, as it does in replaceable.
std::optional<float> hardness(uint8_t block) {
  const float seconds = HARDNESS[voxel::block::from_stored(block)];
  if (seconds < 0.0f) return std::nullopt;
  return seconds;
}

bool replaceable(uint8_t block) {
  using namespace voxel::block;
  switch (from_stored(block)) {
    case AIR:
    case WATER:
    case RED_FLOWER:
    case YELLOW_FLOWER:
    case BLUE_FLOWER:
    case GRASS_TUFT:
    case RED_MUSHROOM:
    case BROWN_MUSHROOM:
    case WATER_1:
    case WATER_2:
    case WATER_3:
      return true;
    default:
      return false;
  }
}

void Interact::relight(voxel::world::World& world, voxel::stream::ChunkStreamer& streamer, int32_t x,
                       int32_t y, int32_t z, uint8_t old_level, uint8_t new_level) {
  voxel::chunk::ChunkSet changed;
  // The light change collects the chunks it affected. The cell's own column is marked separately,
  // and the rest is merged into the streamer's dirty set.
  voxel::light::set_extra_emission(world, x, y, z, old_level, new_level, changed);
  streamer.mark_block_dirty(x, z);
  streamer.dirty.insert(changed.begin(), changed.end());
}

std::vector<InteractEvent> Interact::update(voxel::world::World& world,
                                            voxel::stream::ChunkStreamer& streamer,
                                            const player::Player& player, bool dig_held, bool use_held,
                                            std::optional<BlockId> place, std::optional<items::Item> held,
                                            float dt) {
  std::vector<InteractEvent> events;
  cooldown = std::max(cooldown - dt, 0.0f);

  const std::array<float, 3> eye = player.eye();
  const std::array<float, 3> dir = player.look_direction().value_or(std::array<float, 3>{0.0f, 0.0f, 0.0f});
  target = voxel::raycast::raycast(world, eye, dir, REACH);

  for (auto it = glows.begin(); it != glows.end();) {
    it->second -= dt;
    if (it->second <= 0.0f) {
      // The key is copied because erase destroys the entry it lives in. The extra light must be
      // taken back with the same level it was added with.
      const CellKey cell = it->first;
      it = glows.erase(it);
      relight(world, streamer, cell[0], cell[1], cell[2], GLOW_LIGHT, 0);
    } else {
      ++it;
    }
  }

  std::optional<float> seconds_needed;
  if (dig_held && target) seconds_needed = hardness(target->id);
  // Releasing the button, looking at nothing or aiming at an undiggable block throws the progress
  // away; it does not pause.
  if (!seconds_needed) {
    dig.reset();
    crack = 0.0f;
  } else {
    const CellKey cell{target->x, target->y, target->z};
    const bool same_cell = dig && dig->cell == cell;
    if (target->id == voxel::block::REDSTONE_ORE) {
      const bool was_glowing = glows.contains(cell);
      // Each frame of digging restarts the full glow time. The light and the event come only on
      // the first contact with a cell that was dark, otherwise the emission would be added again
      // every frame.
      glows[cell] = GLOW_SECONDS;
      if (!same_cell && !was_glowing) {
        relight(world, streamer, cell[0], cell[1], cell[2], 0, GLOW_LIGHT);
        events.push_back({EVENT_GLOW, 0, cell[0], cell[1], cell[2]});
      }
    }
    const float speed = held ? held->break_speed(target->id) : 1.0f;
    const float needed = *seconds_needed / speed;
    // Progress belongs to one cell, so moving to another starts again at dt. A 1.4 s block with
    // break speed 2 needs 0.7 s.
    const float elapsed = same_cell ? dig->seconds + dt : dt;
    if (elapsed >= needed) {
      // The glow is ended while the ore is still in place, so that no extra light stays behind in
      // the emptied cell.
      if (glows.erase(cell) != 0) relight(world, streamer, cell[0], cell[1], cell[2], GLOW_LIGHT, 0);
      if (auto old = set_block_and_relight(world, streamer, cell[0], cell[1], cell[2], voxel::block::AIR)) {
        events.push_back({EVENT_BROKEN, *old, cell[0], cell[1], cell[2]});
      }
      dig.reset();
      crack = 0.0f;
    } else {
      dig = Dig{cell, elapsed};
      crack = std::min(elapsed / needed, 1.0f);
    }
  }

  if (!use_held) {
    // Letting go clears the wait, so quick separate clicks are not held to the repeat interval.
    cooldown = 0.0f;
    return events;
  }
  if (cooldown > 0.0f) return events;
  // The hoe branch always returns, so a held hoe does not place a block. The cooldown starts only
  // after a success; a failed try may be repeated on the next frame.
  if (is_hoe(held)) {
    if (target && target->id == voxel::block::GRASS &&
        set_block_and_relight(world, streamer, target->x, target->y, target->z, voxel::block::DIRT)) {
      events.push_back({EVENT_TILLED, 0, target->x, target->y, target->z});
      cooldown = USE_COOLDOWN;
    }
    return events;
  }
  // A value the block table does not know places nothing.
  if (!place || *place >= voxel::block::BLOCK_COUNT || !target) return events;
  // The target's prev cell is the one the ray passed before the hit, so the new block goes against
  // the face looked at.
  const int32_t cx = target->prev_x, cy = target->prev_y, cz = target->prev_z;
  if (auto there = world.get_block(cx, cy, cz); there && !replaceable(*there)) return events;
  // Only solid blocks are kept out of the player's body; others may be placed in the cell the
  // player stands in.
  if (voxel::block::is_solid(*place) && overlaps_player(player, cx, cy, cz)) return events;
  if (set_block_and_relight(world, streamer, cx, cy, cz, *place)) {
    events.push_back({EVENT_PLACED, *place, cx, cy, cz});
    cooldown = USE_COOLDOWN;
  }
  return events;
}

std::vector<std::array<float, 4>> Interact::redstone_glows() const {
  std::vector<std::array<float, 4>> lights;
  for (const auto& [cell, left] : glows) {
    // Past the limit, cells later in x, y, z order are left out, whatever their strength. A glow
    // with 0.9 s left has strength 0.5, and one with 1.8 s or more has 1.
    if (lights.size() == MAX_GLOWS) break;
    lights.push_back({static_cast<float>(cell[0]) + 0.5f, static_cast<float>(cell[1]) + 0.5f,
                      static_cast<float>(cell[2]) + 0.5f, std::clamp(left / GLOW_FADE, 0.0f, 1.0f)});
  }
  return lights;
}

}  // namespace game::interact
