// Where the mineshaft tunnels lie: one draw per 48 x 48 block cell, shared by the
// tunnel pass of world generation and the starting carts on their rails.
#pragma once
#include <cstdint>
#include <optional>

namespace voxel::structures {

inline constexpr int32_t kMineshaftCell = 48;    // blocks along x and z
inline constexpr float kMineshaftChance = 0.22f;  // a draw at or below it holds a tunnel
inline constexpr int32_t kMineshaftLength = 23;  // tunnel cells along its axis

struct Mineshaft {
  int64_t x0 = 0, z0 = 0;  // the first centre cell of the tunnel
  int32_t floor = 0;       // y of the floor under the rail, 21..38
  bool along_z = false;    // the tunnel runs toward +z, otherwise toward +x
};

// The tunnel of mineshaft cell (a, b), or none; cell (0, 0) never has one.
std::optional<Mineshaft> mineshaft_at(uint64_t seed, int32_t a, int32_t b);

}  // namespace voxel::structures
