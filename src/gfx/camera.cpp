/*
 * Builds the projection and view matrices, multiplies them, and places the appearance screen's
 * camera, whose eye and direction fit view_matrix. Elements are stored at column x 4 + row
 * throughout.
 */
#include "gfx/camera.hpp"

#include <cmath>
#include <numbers>

#include "voxel/vec.hpp"

namespace gfx::camera {

using voxel::vec::cross;
using voxel::vec::dot;

Mat4 proj_matrix(float aspect, float fov_deg) {
  const float h = fov_deg * (std::numbers::pi_v<float> / 180.0f) * 0.5f;
  const float f = std::cos(h) / std::sin(h);
  // After the divide by w = -z, z = -NEAR_PLANE lands on 0 and z = -FAR_PLANE on 1.
  const float depth = FAR_PLANE / (NEAR_PLANE - FAR_PLANE);
  const float offset = NEAR_PLANE * FAR_PLANE / (NEAR_PLANE - FAR_PLANE);
  return {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, depth, -1, 0, 0, offset, 0};
}

Mat4 view_matrix(const Vec3& eye, const Vec3& dir) {
  const Vec3& f = dir;
  // Looking straight up or down any right axis will do.
  const Vec3 s = voxel::vec::normalised(cross(f, {0, 1, 0})).value_or(Vec3{1, 0, 0});
  // Already of unit length, because s and f are perpendicular unit vectors; a dir that is not unit
  // would scale the view.
  const Vec3 u = cross(s, f);
  return {s[0], u[0], -f[0], 0,           s[1], u[1], -f[1], 0, s[2], u[2], -f[2], 0,
          -dot(s, eye), -dot(u, eye), dot(f, eye), 1};
}

Mat4 mul(const Mat4& a, const Mat4& b) {
  Mat4 r{};
  for (int col = 0; col < 4; ++col) {
    for (int row = 0; row < 4; ++row) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[col * 4 + k];
      r[col * 4 + row] = sum;
    }
  }
  return r;
}

EyeAndDirection portrait_camera(const Vec3& model, float yaw) {
  using voxel::vec::normalise_or_zero;
  using voxel::vec::sub;
  const Vec3 chest = {model[0], model[1] + 1.05f, model[2]};
  const Vec3 eye = {chest[0] + 4.4f * std::sin(yaw), chest[1] + 0.7f, chest[2] + 4.4f * std::cos(yaw)};
  const Vec3 f = normalise_or_zero(sub(chest, eye));
  // The horizontal right axis: at yaw 0 the eye is on the +Z side and right is +X, so the aim
  // shifts towards -X.
  const Vec3 right = normalise_or_zero({-f[2], 0.0f, f[0]});
  const Vec3 look_at = sub(chest, voxel::vec::scale(right, 1.4f));
  return {eye, normalise_or_zero(sub(look_at, eye))};
}

}  // namespace gfx::camera
