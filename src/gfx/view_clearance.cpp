#include "gfx/view_clearance.hpp"

#include <limits>

#include "base/num.hpp"
#include "voxel/block.hpp"
#include "voxel/vec.hpp"
#include "voxel/world.hpp"

namespace gfx::view_clearance {

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
// The portrait climbs about 0.9 m for every metre it travels round the model, the
// title camera 1.5 m; both at most so high that the view still makes sense.
constexpr float PORTRAIT_SLOPE = 4.0f, PORTRAIT_MAX_LIFT = 6.0f;
constexpr float ORBIT_SLOPE = 24.0f, ORBIT_MAX_LIFT = 12.0f;
constexpr size_t PORTRAIT_SAMPLES = 1440, ORBIT_SAMPLES = 2880;  // fine enough that the need at the exact angle adds no visible step
// Sample points of the model's box, per axis: corners, edge middles and face centres.
constexpr int TARGET_X = 3, TARGET_Y = 5, TARGET_Z = 3;
// The samples lie a little outside the box, so the sight lines to every point inside
// pass between theirs, and only just above the ground the model stands on.
constexpr float TARGET_MARGIN = 0.05f, TARGET_FOOT = 0.002f;

struct Interval {
  float lo, hi;
};

// The eye heights at column (ex, ez) from which the segment to q passes through b.
// The segment's ground track does not depend on the eye's height, so it meets the box's
// footprint over a fixed part [s0, s1] of its length; within it the height is affine in
// the eye's height, which makes the blocked heights one interval.
std::optional<Interval> blocked_sight(const Vec3& q, float ex, float ez, const Box& b) {
  float s0 = 0.0f, s1 = 1.0f;
  const float from[2] = {q[0], q[2]}, to[2] = {ex, ez};
  const float lo[2] = {b.lo[0], b.lo[2]}, hi[2] = {b.hi[0], b.hi[2]};
  for (int k = 0; k < 2; ++k) {
    const float d = to[k] - from[k];
    if (d == 0.0f) {
      if (from[k] < lo[k] || from[k] > hi[k]) return std::nullopt;
      continue;
    }
    float t0 = (lo[k] - from[k]) / d, t1 = (hi[k] - from[k]) / d;
    if (t0 > t1) std::swap(t0, t1);
    s0 = std::max(s0, t0);
    s1 = std::min(s1, t1);
    if (s0 > s1) return std::nullopt;
  }
  // y(s) = (1 - s) qy + s ey, non-decreasing in ey for s >= 0; at s = 0 it is qy itself.
  // Blocked when min(y(s0), y(s1)) <= top and max(y(s0), y(s1)) >= bottom.
  const auto low_enough = [&](float s) {  // the highest ey with y(s) <= top
    if (s <= 0.0f) return q[1] <= b.hi[1] ? INF : -INF;
    return (b.hi[1] - (1.0f - s) * q[1]) / s;
  };
  const auto high_enough = [&](float s) {  // the lowest ey with y(s) >= bottom
    if (s <= 0.0f) return q[1] >= b.lo[1] ? -INF : INF;
    return (b.lo[1] - (1.0f - s) * q[1]) / s;
  };
  const float top = std::max(low_enough(s0), low_enough(s1));
  const float bottom = std::min(high_enough(s0), high_enough(s1));
  if (bottom > top) return std::nullopt;
  return Interval{bottom, top};
}

}  // namespace

bool blocks_view(uint8_t stored) {
  const voxel::block::BlockInfo& info = voxel::block::info(stored);
  return info.solid != 0 && info.shape == voxel::block::BlockShape::Cube;
}

std::vector<Box> occluders(const voxel::world::World& world, Vec3 lo, Vec3 hi) {
  std::vector<Box> out;
  const int32_t x0 = base::num::floor_i32(lo[0]), x1 = base::num::floor_i32(hi[0]);
  const int32_t y0 = std::max(base::num::floor_i32(lo[1]), 0), y1 = std::min(base::num::floor_i32(hi[1]), 255);
  const int32_t z0 = base::num::floor_i32(lo[2]), z1 = base::num::floor_i32(hi[2]);
  for (int32_t x = x0; x <= x1; ++x) {
    for (int32_t z = z0; z <= z1; ++z) {
      for (int32_t y = y0; y <= y1; ++y) {
        const std::optional<voxel::block::BlockId> block = world.get_block(x, y, z);
        if (!block || !blocks_view(*block)) continue;
        const float fx = static_cast<float>(x), fy = static_cast<float>(y), fz = static_cast<float>(z);
        out.push_back({{fx, fy, fz}, {fx + 1.0f, fy + 1.0f, fz + 1.0f}});
      }
    }
  }
  return out;
}

float clear_height(std::span<const Box> boxes, float x, float z, float base_y, const std::optional<Box>& target,
                   float max_y, Clear rule) {
  std::vector<Interval> blocked;
  const float r = EYE_CLEARANCE;
  // The ground track of every sight line lies in the rectangle spanned by the eye's
  // column and the target's footprint.
  float track_lo[2] = {x, z}, track_hi[2] = {x, z};
  if (target) {
    track_lo[0] = std::min(x, target->lo[0] - TARGET_MARGIN), track_hi[0] = std::max(x, target->hi[0] + TARGET_MARGIN);
    track_lo[1] = std::min(z, target->lo[2] - TARGET_MARGIN), track_hi[1] = std::max(z, target->hi[2] + TARGET_MARGIN);
  }
  for (const Box& b : boxes) {
    if (x > b.lo[0] - r && x < b.hi[0] + r && z > b.lo[2] - r && z < b.hi[2] + r) {
      blocked.push_back({b.lo[1] - r, b.hi[1] + r});
    }
    if (!target) continue;
    if (b.hi[0] < track_lo[0] || b.lo[0] > track_hi[0] || b.hi[2] < track_lo[1] || b.lo[2] > track_hi[1]) continue;
    const Vec3 lo = {target->lo[0] - TARGET_MARGIN, target->lo[1] + TARGET_FOOT, target->lo[2] - TARGET_MARGIN};
    const Vec3 hi = {target->hi[0] + TARGET_MARGIN, target->hi[1] + TARGET_MARGIN, target->hi[2] + TARGET_MARGIN};
    for (int i = 0; i < TARGET_X; ++i) {
      for (int j = 0; j < TARGET_Y; ++j) {
        for (int k = 0; k < TARGET_Z; ++k) {
          const Vec3 q = {lo[0] + (hi[0] - lo[0]) * static_cast<float>(i) / (TARGET_X - 1),
                          lo[1] + (hi[1] - lo[1]) * static_cast<float>(j) / (TARGET_Y - 1),
                          lo[2] + (hi[2] - lo[2]) * static_cast<float>(k) / (TARGET_Z - 1)};
          if (const std::optional<Interval> in = blocked_sight(q, x, z, b)) blocked.push_back(*in);
        }
      }
    }
  }
  std::sort(blocked.begin(), blocked.end(), [](const Interval& a, const Interval& b) { return a.lo < b.lo; });
  float y = base_y;
  for (const Interval& in : blocked) {
    if (in.lo > (rule == Clear::First ? y : max_y)) break;
    if (in.hi >= y) y = in.hi + 1e-3f;
  }
  return std::isfinite(y) ? std::min(y, max_y) : max_y;
}

Box player_box(Vec3 model) {
  return {{model[0] - 0.45f, model[1], model[2] - 0.45f}, {model[0] + 0.45f, model[1] + 1.8f, model[2] + 0.45f}};
}

camera::EyeAndDirection clear_portrait(const voxel::world::World& world, Vec3 model, float yaw, PortraitLifts& lifts) {
  using voxel::vec::normalise_or_zero;
  using voxel::vec::sub;
  const Box target = player_box(model);
  const float reach = 4.4f + 1.0f;
  const float base_y = camera::portrait_camera(model, 0.0f).eye[1];
  std::vector<Box> boxes = occluders(world, {model[0] - reach, model[1] - 1.0f, model[2] - reach},
                                     {model[0] + reach, base_y + PORTRAIT_MAX_LIFT + 1.0f, model[2] + reach});
  if (lifts.model != model || lifts.boxes != boxes || lifts.need.size() != PORTRAIT_SAMPLES) {
    lifts.model = model;
    lifts.boxes = std::move(boxes);
    lifts.need.assign(PORTRAIT_SAMPLES, std::numeric_limits<float>::quiet_NaN());
  }
  // The need of an angle clears everything above it, so any height above the need, as the
  // smoothed lift is, sees the model too.
  const auto need_at = [&](float a) {
    const Vec3 eye = camera::portrait_camera(model, a).eye;
    return clear_height(lifts.boxes, eye[0], eye[2], eye[1], target, eye[1] + PORTRAIT_MAX_LIFT, Clear::AboveAll) -
           eye[1];
  };
  const auto grid_need = [&](size_t j) {
    float& need = lifts.need[j];
    if (std::isnan(need)) {
      need = need_at(static_cast<float>(2.0 * std::numbers::pi * static_cast<double>(j) / PORTRAIT_SAMPLES));
    }
    return need;
  };
  const float lift = smooth_lift(need_at(yaw), grid_need, yaw, PORTRAIT_SLOPE, PORTRAIT_MAX_LIFT, PORTRAIT_SAMPLES);
  camera::EyeAndDirection view = camera::portrait_camera(model, yaw);
  if (!(lift > 0.0f)) return view;
  // Aim at the same point beside the chest as the level camera does.
  const Vec3 chest = {model[0], model[1] + 1.05f, model[2]};
  const Vec3 f = normalise_or_zero(sub(chest, view.eye));
  const Vec3 right = normalise_or_zero({-f[2], 0.0f, f[0]});
  const Vec3 look_at = sub(chest, voxel::vec::scale(right, 1.4f));
  view.eye[1] += lift;
  view.direction = normalise_or_zero(sub(look_at, view.eye));
  return view;
}

camera::EyeAndDirection clear_portrait(const voxel::world::World& world, Vec3 model, float yaw) {
  PortraitLifts lifts;
  return clear_portrait(world, model, yaw, lifts);
}

Vec3 clear_orbit_eye(const voxel::world::World& world, float cx, float cz, float radius, float base_y, float angle) {
  const auto eye_at = [&](float a) { return Vec3{cx + radius * std::cos(a), base_y, cz + radius * std::sin(a)}; };
  const float r = EYE_CLEARANCE;
  const auto column = [&](const Vec3& eye) {
    return occluders(world, {eye[0] - r, base_y - r, eye[2] - r}, {eye[0] + r, base_y + ORBIT_MAX_LIFT + r, eye[2] + r});
  };
  // Just above what the eye would enter: a crown high overhead does not lift it.
  const auto lift_at = [&](float a) {
    const Vec3 eye = eye_at(a);
    return clear_height(column(eye), eye[0], eye[2], base_y, std::nullopt, base_y + ORBIT_MAX_LIFT, Clear::First) -
           base_y;
  };
  const auto grid_need = [&](size_t j) {
    return lift_at(static_cast<float>(2.0 * std::numbers::pi * static_cast<double>(j) / ORBIT_SAMPLES));
  };
  Vec3 eye = {cx + radius * std::cos(angle), base_y, cz + radius * std::sin(angle)};
  const float lifted =
      base_y + smooth_lift(lift_at(angle), grid_need, angle, ORBIT_SLOPE, ORBIT_MAX_LIFT, ORBIT_SAMPLES);
  // The smoothed height may fall into something higher up the column; it then goes on
  // above that too.
  eye[1] = clear_height(column(eye), eye[0], eye[2], lifted, std::nullopt, base_y + ORBIT_MAX_LIFT, Clear::First);
  return eye;
}

}  // namespace gfx::view_clearance
