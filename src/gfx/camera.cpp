#include "gfx/camera.hpp"

#include <cmath>

namespace gfx::camera {

namespace {

Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// v / |v|, or zero where the length is zero or not a normal number.
Vec3 normalized_or_zero(const Vec3& v) {
  const float length = std::sqrt(dot(v, v));
  if (!std::isnormal(length)) return {0, 0, 0};
  return {v[0] / length, v[1] / length, v[2] / length};
}

}  // namespace

Mat4 proj_matrix(float aspect, float fov_deg) {
  const float h = fov_deg * 0.017453292f * 0.5f;
  const float f = std::cos(h) / std::sin(h);
  const float depth = FAR_PLANE / (NEAR_PLANE - FAR_PLANE);
  const float offset = NEAR_PLANE * FAR_PLANE / (NEAR_PLANE - FAR_PLANE);
  return {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, depth, -1, 0, 0, offset, 0};
}

Mat4 view_matrix(const Vec3& eye, const Vec3& dir) {
  const Vec3& f = dir;
  Vec3 s = cross(f, {0, 1, 0});
  const float inv = 1.0f / std::sqrt(dot(s, s));
  if (std::isfinite(inv) && inv > 0) {
    s = {s[0] * inv, s[1] * inv, s[2] * inv};
  } else {
    s = {1, 0, 0};  // looking straight up or down: any right axis will do
  }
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
  const Vec3 chest = {model[0], model[1] + 1.05f, model[2]};
  const Vec3 eye = {chest[0] + 4.4f * std::sin(yaw), chest[1] + 0.7f, chest[2] + 4.4f * std::cos(yaw)};
  const Vec3 f = normalized_or_zero({chest[0] - eye[0], chest[1] - eye[1], chest[2] - eye[2]});
  const Vec3 right = normalized_or_zero({-f[2], 0.0f, f[0]});
  const Vec3 look_at = {chest[0] - 1.4f * right[0], chest[1] - 1.4f * right[1], chest[2] - 1.4f * right[2]};
  return {eye, normalized_or_zero({look_at[0] - eye[0], look_at[1] - eye[1], look_at[2] - eye[2]})};
}

}  // namespace gfx::camera
