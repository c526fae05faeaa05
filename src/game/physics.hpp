// What every walking body shares: the player, the animals and the monsters fall under one
// gravity, so a jump over a block takes the same time for all of them. Dropped items and
// particles fall by rules of their own.
#pragma once

namespace game::physics {

inline constexpr float GRAVITY = 24.0f;  // blocks per second, per second

}  // namespace game::physics
