/*
 * Turns a view-projection matrix into six planes that face inwards and tests boxes against them
 * one plane at a time, so a box just outside an edge of the volume can still count as visible.
 */
#include "gfx/frustum.hpp"

namespace gfx::frustum {

Frustum Frustum::from_view_proj(const camera::Mat4& m) {
  // The matrix is stored by columns, so row i is spread over elements i, 4 + i, 8 + i and 12 + i.
  auto row = [&](int i) { return std::array<float, 4>{m[i], m[4 + i], m[8 + i], m[12 + i]}; };
  auto add = [](const std::array<float, 4>& a, const std::array<float, 4>& b) {
    return std::array<float, 4>{a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]};
  };
  auto sub = [](const std::array<float, 4>& a, const std::array<float, 4>& b) {
    return std::array<float, 4>{a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]};
  };
  const auto r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
  // Clip depth starts at 0, so the near plane is z >= 0 alone.
  return Frustum{{add(r3, r0), sub(r3, r0), add(r3, r1), sub(r3, r1), r2, sub(r3, r2)}};
}

bool Frustum::box_visible(const camera::Vec3& min, const camera::Vec3& max) const {
  for (const auto& p : planes) {
    // Takes the box corner farthest along the plane's normal; if even that one is outside, the
    // whole box is.
    const float x = p[0] >= 0 ? max[0] : min[0];
    const float y = p[1] >= 0 ? max[1] : min[1];
    const float z = p[2] >= 0 ? max[2] : min[2];
    if (p[0] * x + p[1] * y + p[2] * z + p[3] < 0) return false;
  }
  return true;
}

}  // namespace gfx::frustum
