// The camera matrices: the projection's depth range, the view's axes, and the fallback
// for a vertical view direction.
#include "gfx/camera.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using gfx::camera::Mat4;
using gfx::camera::Vec3;

std::array<float, 4> apply(const Mat4& m, std::array<float, 4> v) {
  std::array<float, 4> r{};
  for (int row = 0; row < 4; ++row)
    for (int k = 0; k < 4; ++k) r[row] += m[k * 4 + row] * v[k];
  return r;
}

TEST(Camera, ProjectionAtAspectOneAndNinetyDegrees) {
  const Mat4 p = gfx::camera::proj_matrix(1.0f, 90.0f);
  const Mat4 expected = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1.00005f, -1, 0, 0, -0.0500025f, 0};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(p[i], expected[i], 1e-6) << "element " << i;
}

TEST(Camera, ProjectionMapsNearToZeroAndFarToOne) {
  const Mat4 p = gfx::camera::proj_matrix(1280.0f / 720.0f, 70.0f);
  const auto near_point = apply(p, {0, 0, -0.05f, 1});
  const auto far_point = apply(p, {0, 0, -1000.0f, 1});
  EXPECT_NEAR(near_point[2] / near_point[3], 0.0f, 1e-6);
  EXPECT_NEAR(far_point[2] / far_point[3], 1.0f, 1e-5);
  // The aspect ratio narrows x only.
  const Mat4 square = gfx::camera::proj_matrix(1.0f, 70.0f);
  EXPECT_NEAR(p[0] * 1280.0f / 720.0f, square[0], 1e-5);
  EXPECT_FLOAT_EQ(p[5], square[5]);
}

TEST(Camera, ViewAlongMinusZFromOriginIsIdentity) {
  const Mat4 v = gfx::camera::view_matrix({0, 0, 0}, {0, 0, -1});
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(v[i], gfx::camera::IDENTITY[i]) << "element " << i;
}

TEST(Camera, ViewPutsTheEyeAtTheOriginAndTheTargetAhead) {
  const Vec3 eye = {17, 108.5f, 15};
  const Vec3 target = {7, 103.5f, 3.5f};
  Vec3 f = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  const float len = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  for (float& c : f) c /= len;
  const Mat4 v = gfx::camera::view_matrix(eye, f);
  const auto at_eye = apply(v, {eye[0], eye[1], eye[2], 1});
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(at_eye[i], 0.0f, 1e-4);
  const auto at_target = apply(v, {target[0], target[1], target[2], 1});
  EXPECT_NEAR(at_target[0], 0.0f, 1e-4);
  EXPECT_NEAR(at_target[1], 0.0f, 1e-4);
  EXPECT_NEAR(at_target[2], -len, 1e-4);
  // A point above the eye comes out above the view axis.
  EXPECT_GT(apply(v, {eye[0], eye[1] + 1, eye[2], 1})[1], 0.0f);
}

TEST(Camera, VerticalDirectionFallsBackToAFixedRightAxis) {
  for (const Vec3 dir : {Vec3{0, 1, 0}, Vec3{0, -1, 0}}) {
    const Mat4 v = gfx::camera::view_matrix({3, 70, -2}, dir);
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(std::isfinite(v[i])) << "element " << i << " dir.y " << dir[1];
    // Right axis +X, and the three axes stay orthonormal.
    EXPECT_FLOAT_EQ(v[0], 1.0f);
    EXPECT_FLOAT_EQ(v[4], 0.0f);
    EXPECT_FLOAT_EQ(v[8], 0.0f);
    const Vec3 up = {v[1], v[5], v[9]};
    EXPECT_NEAR(up[0] * up[0] + up[1] * up[1] + up[2] * up[2], 1.0f, 1e-6);
    EXPECT_NEAR(up[1], 0.0f, 1e-6);
    // The eye still maps to the origin and the direction to -z.
    const auto at_eye = apply(v, {3, 70, -2, 1});
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(at_eye[i], 0.0f, 1e-4);
    const auto ahead = apply(v, {3, 70 + dir[1], -2, 1});
    EXPECT_NEAR(ahead[2], -1.0f, 1e-4);
  }
}

TEST(Camera, MulComposesColumnMajorMatrices) {
  Mat4 translate = gfx::camera::IDENTITY;
  translate[12] = 5;  // x += 5
  Mat4 scale = gfx::camera::IDENTITY;
  scale[0] = 2;  // x *= 2
  // scale x translate: translate first, then scale.
  const auto r = apply(gfx::camera::mul(scale, translate), {1, 0, 0, 1});
  EXPECT_FLOAT_EQ(r[0], 12.0f);
}

TEST(Camera, PortraitCirclesTheModelAndAimsBesideIt) {
  // Yaw 0 stands 4.4 out along +z, 0.7 above the chest (1.05 over the feet), and aims
  // 1.4 to the model's left, which from there is -x.
  const gfx::camera::EyeAndDirection view = gfx::camera::portrait_camera({2.0f, 100.0f, -3.0f}, 0.0f);
  EXPECT_FLOAT_EQ(view.eye[0], 2.0f);
  EXPECT_FLOAT_EQ(view.eye[1], 101.75f);
  EXPECT_FLOAT_EQ(view.eye[2], 1.4f);
  const float length = std::sqrt(1.4f * 1.4f + 0.7f * 0.7f + 4.4f * 4.4f);
  EXPECT_NEAR(view.direction[0], -1.4f / length, 1e-6f);
  EXPECT_NEAR(view.direction[1], -0.7f / length, 1e-6f);
  EXPECT_NEAR(view.direction[2], -4.4f / length, 1e-6f);
  // A quarter turn stands on +x and aims toward +z of the model.
  const gfx::camera::EyeAndDirection side = gfx::camera::portrait_camera({0.0f, 0.0f, 0.0f}, 1.5707964f);
  EXPECT_NEAR(side.eye[0], 4.4f, 1e-5f);
  EXPECT_NEAR(side.eye[2], 0.0f, 1e-5f);
  EXPECT_NEAR(side.direction[0], -4.4f / length, 1e-5f);
  EXPECT_NEAR(side.direction[2], 1.4f / length, 1e-5f);
}

}  // namespace
