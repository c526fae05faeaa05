// Collecting challenges: gather a number of one item, optionally within a time limit.
// The application reports every item the player gains and the passing of time; each goal
// reports reaching its target or running out of time exactly once.
#pragma once
#include <cstdint>
#include <vector>

#include "game/items.hpp"

namespace game::modes {

struct Goal {
  int32_t kind = 0;     // 0 no time limit, 1 timed
  float limit = 0.0f;   // seconds allowed, read only when timed
  uint32_t target = 0;  // items needed
  items::Item item;     // what to collect
  uint32_t progress = 0;  // collected so far, never above target
  float elapsed = 0.0f;   // seconds the goal has run
  bool done = false;      // target reached
  bool expired = false;   // time ran out first

  // Neither done nor expired; once either is set the goal never changes again.
  bool active() const { return !done && !expired; }
};

enum ModeMessage : uint8_t {
  GOAL_REACHED = 0,
  TIME_UP = 1,
};

struct GameMode {
  std::vector<Goal> goals;  // empty when no challenge runs

  static GameMode with_goal(int32_t kind, float limit, uint32_t target, items::Item item);
  // The player gained `amount` of `item`.
  std::vector<ModeMessage> on_event(uint32_t amount, items::Item item);
  // `dt` seconds passed.
  std::vector<ModeMessage> tick(float dt);
};

// The winner's prize, added with Inventory::add (the caller drops what does not fit).
std::vector<items::ItemCount> prize_items(uint8_t prize);

}  // namespace game::modes
