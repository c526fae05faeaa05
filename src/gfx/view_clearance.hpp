// Keeping scripted cameras out of the world's blocks: the title screen's circling camera
// and the appearance portrait move on fixed paths through a world nobody cleared for
// them, so each is lifted just above what it would enter (or, for the portrait, what
// would hide the model). The lift follows the path as a slope-limited envelope, so the
// camera climbs and sinks smoothly instead of jumping onto a roof.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

#include "gfx/camera.hpp"

namespace voxel::world {
struct World;
}

namespace gfx::view_clearance {

using Vec3 = std::array<float, 3>;

// Full cubes hide what lies behind them and must never hold the eye; leaves and glass
// count, plants, water, torches and rails do not.
bool blocks_view(uint8_t stored);

struct Box {
  Vec3 lo{}, hi{};
  bool operator==(const Box&) const = default;
};
// The cells that block the view with x and z within [lo, hi] and y within [lo, hi] of
// their own axis (whole cells touching the range), as unit boxes.
std::vector<Box> occluders(const voxel::world::World& world, Vec3 lo, Vec3 hi);

// How far the eye keeps from every blocking cell: past the near plane's corners at any
// field of view the game uses.
inline constexpr float EYE_CLEARANCE = 0.2f;

// Eye heights at column (x, z), from base_y up to max_y: those where the eye lies
// farther than EYE_CLEARANCE from every box and, with a target, sees every sample point
// of the target box past every box.
enum class Clear : uint8_t {
  First,     // the lowest clear height at or above base_y
  AboveAll,  // the lowest height above which everything up to max_y is clear
};
// Capped at max_y when nothing up to it is clear.
float clear_height(std::span<const Box> boxes, float x, float z, float base_y, const std::optional<Box>& target,
                   float max_y, Clear rule);

// The smooth lift at `angle` of a camera on a closed path whose needed lift is `need`
// at `angle` itself and grid_need(j) at the angle j 2pi / samples (each 0 .. max_lift):
// never below `need`, and over the grid it rises and falls by at most `slope` per radian.
template <class GridNeed>
float smooth_lift(float need, GridNeed&& grid_need, float angle, float slope, float max_lift, size_t samples) {
  constexpr double TURN = 2.0 * std::numbers::pi;
  double a = std::fmod(static_cast<double>(angle), TURN);
  if (!(a >= 0.0)) a = a < 0.0 ? a + TURN : 0.0;  // negative angles, or NaN
  float lift = std::clamp(need, 0.0f, max_lift);
  if (!(slope > 0.0f) || samples == 0) return lift;
  const double step = TURN / static_cast<double>(samples);
  const auto n = static_cast<int64_t>(samples);
  const auto reach = static_cast<int64_t>(std::ceil(static_cast<double>(max_lift / slope) / step));
  const auto centre = static_cast<int64_t>(std::floor(a / step));
  for (int64_t j = centre - reach; j <= centre + reach + 1; ++j) {
    const float away = static_cast<float>(std::fabs(a - static_cast<double>(j) * step));
    if (max_lift - slope * away <= lift) continue;  // cannot raise it
    const auto wrapped = static_cast<size_t>(((j % n) + n) % n);
    lift = std::max(lift, std::clamp(grid_need(wrapped), 0.0f, max_lift) - slope * away);
  }
  return lift;
}

// The space the player model takes standing at `model`, whichever way it faces.
Box player_box(Vec3 model);

// The appearance portrait of gfx::camera::portrait_camera, lifted over whatever would
// hide the model or hold the eye; it still aims at the same point beside the model's
// chest, so the model keeps its place right of the centre. The needs round the turn are
// kept in `lifts` from frame to frame, until the model moves or a block near it changes.
struct PortraitLifts {
  Vec3 model{};
  std::vector<Box> boxes;
  std::vector<float> need;  // per sample angle; NaN until asked for
};
camera::EyeAndDirection clear_portrait(const voxel::world::World& world, Vec3 model, float yaw, PortraitLifts& lifts);
camera::EyeAndDirection clear_portrait(const voxel::world::World& world, Vec3 model, float yaw);

// The eye of a camera circling (cx, cz) at `radius` and height base_y, at orbit angle
// `angle` (x = cx + radius cos, z = cz + radius sin), lifted clear of the blocks.
Vec3 clear_orbit_eye(const voxel::world::World& world, float cx, float cz, float radius, float base_y, float angle);

}  // namespace gfx::view_clearance
