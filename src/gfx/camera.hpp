// The camera's matrices: a right-handed view with +Y up and a perspective projection onto
// clip depth 0 (near) .. 1 (far). Matrices are 16 floats, column by column, applied to
// column vectors: clip = proj x view x (x, y, z, 1).
#pragma once
#include <array>

namespace gfx::camera {

using Mat4 = std::array<float, 16>;
using Vec3 = std::array<float, 3>;

inline constexpr float NEAR_PLANE = 0.05f;
inline constexpr float FAR_PLANE = 1000.0f;

// Vertical field of view fov_deg in degrees; aspect is width / height of the target.
Mat4 proj_matrix(float aspect, float fov_deg);
// The view from eye along the unit direction dir. A vertical dir has no right axis of
// its own; it takes +X instead, so the matrix stays finite.
Mat4 view_matrix(const Vec3& eye, const Vec3& dir);

// a x b, both column-major.
Mat4 mul(const Mat4& a, const Mat4& b);
constexpr Mat4 IDENTITY = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The camera of the appearance screen, circling the player model standing at model: 4.4
// blocks out at the angle yaw and a little above its chest, aimed 1.4 blocks to the
// model's left so the model stands right of the centre, beside the panel.
struct EyeAndDirection {
  Vec3 eye{};
  Vec3 direction{};  // unit
};
EyeAndDirection portrait_camera(const Vec3& model, float yaw);

}  // namespace gfx::camera
