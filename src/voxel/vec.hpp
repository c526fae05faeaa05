// Small vector maths on three floats, as the camera, the models, the particles and the
// creatures use them. Every operation is written out in a fixed order, so results are
// the same bit for bit wherever they are computed (no fused multiply-adds).
#pragma once
#include <array>
#include <cmath>
#include <optional>

namespace voxel::vec {

using Vec3 = std::array<float, 3>;

constexpr Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
constexpr Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
constexpr Vec3 scale(const Vec3& v, float s) { return {v[0] * s, v[1] * s, v[2] * s}; }
constexpr float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// Right-handed: cross(+X, +Y) = +Z.
constexpr Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline float length(const Vec3& v) { return std::sqrt(dot(v, v)); }
inline float distance(const Vec3& a, const Vec3& b) { return length(sub(a, b)); }

// The unit vector along v, or none when its length has no finite positive reciprocal
// (zero, too small, infinite or NaN).
inline std::optional<Vec3> normalised(const Vec3& v) {
  const float inv = 1.0f / length(v);
  if (!(std::isfinite(inv) && inv > 0.0f)) return std::nullopt;
  return scale(v, inv);
}
inline Vec3 normalise_or_zero(const Vec3& v) { return normalised(v).value_or(Vec3{0.0f, 0.0f, 0.0f}); }

}  // namespace voxel::vec
