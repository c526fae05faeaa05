/*
 * Tracks collecting goals through two inputs: on_event adds gained items and tick adds time. Both
 * skip goals that are done or expired, which is why each outcome is reported once, and both return
 * the messages raised by that call alone.
 */
#include "game/modes.hpp"

#include <algorithm>

namespace game::modes {

using items::Item;

GameMode GameMode::with_goal(int32_t kind, float limit, uint32_t target, Item item) {
  Goal goal;
  goal.kind = kind;
  goal.limit = limit;
  goal.target = target;
  goal.item = item;
  return GameMode{{goal}};
}

std::vector<ModeMessage> GameMode::on_event(uint32_t amount, Item item) {
  std::vector<ModeMessage> messages;
  for (Goal& goal : goals) {
    if (!goal.active() || goal.item != item) continue;
    uint64_t reached = uint64_t{goal.progress} + amount;  // never wraps past the target
    // Progress is capped while `reached` keeps the full sum: at 8 of 10, a gain of 5 stores 10 and
    // finishes the goal.
    goal.progress = static_cast<uint32_t>(std::min<uint64_t>(goal.target, reached));
    if (reached >= goal.target) {
      goal.done = true;
      messages.push_back(GOAL_REACHED);
    }
  }
  return messages;
}

std::vector<ModeMessage> GameMode::tick(float dt) {
  std::vector<ModeMessage> messages;
  for (Goal& goal : goals) {
    if (!goal.active()) continue;
    goal.elapsed += dt;
    // Untimed goals count elapsed time too but never expire. A timed one expires as soon as
    // elapsed equals the limit, and later gains no longer count.
    if (goal.kind == 1 && goal.elapsed >= goal.limit) {
      goal.expired = true;
      messages.push_back(TIME_UP);
    }
  }
  return messages;
}

std::vector<items::ItemCount> prize_items(uint8_t prize) {
  using items::Material;
  using items::ToolKind;
  namespace b = voxel::block;
  switch (prize) {
    case 0:
      return {{Item::tool(Material::Diamond, ToolKind::Pickaxe), 1},
              {Item::tool(Material::Diamond, ToolKind::Sword), 1},
              {Item::tool(Material::Diamond, ToolKind::Axe), 1},
              {Item::diamond(), 10}};
    case 1:
      return {{Item::gold(), 30}, {Item::block(b::GOLD_BLOCK), 3}, {Item::cake(), 3}};
    // Any prize number other than 0 and 1 gets this set.
    default:
      return {{Item::block(b::DIAMOND_BLOCK), 2},
              {Item::block(b::GLOWSTONE), 12},
              {Item::block(b::OBSIDIAN), 12},
              {Item::block(b::LAPIS_BLOCK), 4}};
  }
}

}  // namespace game::modes
