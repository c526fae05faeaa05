// Culling boxes against the planes of a view-projection matrix.
#include "gfx/frustum.hpp"

#include <gtest/gtest.h>

namespace {

using gfx::camera::Vec3;
using gfx::frustum::Frustum;

// Checks plane extraction and the box test on six planes held in a fixed order. A matrix of
// distinct numbers ties each plane to the rows it is made from, and a real camera from
// straight_ahead feeds the box cases. plane_rejects isolates one plane, so that a rejection can be
// pinned on it. The enumerators serve as indices into planes, so their order must match the order
// in which from_view_proj fills the array.
enum Plane { kLeft, kRight, kBottom, kTop, kNear, kFar };

// Looking along -z from the origin, 90 degrees, square target.
Frustum straight_ahead() {
  const auto vp = gfx::camera::mul(gfx::camera::proj_matrix(1.0f, 90.0f), gfx::camera::view_matrix({0, 0, 0}, {0, 0, -1}));
  return Frustum::from_view_proj(vp);
}

// The other five planes become {0, 0, 0, 1}, which evaluates to 1 at every point, so only the
// copied plane can reject the box.
bool plane_rejects(const Frustum& f, int plane, const Vec3& lo, const Vec3& hi) {
  Frustum one;
  one.planes.fill({0, 0, 0, 1});
  one.planes[plane] = f.planes[plane];
  return !one.box_visible(lo, hi);
}

TEST(Frustum, PlanesComeFromTheRowsOfTheMatrix) {
  gfx::camera::Mat4 m{};
  for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i + 1);  // row r of column c is c * 4 + r + 1
  const Frustum f = Frustum::from_view_proj(m);
  const std::array<float, 4> r0 = {1, 5, 9, 13}, r1 = {2, 6, 10, 14}, r2 = {3, 7, 11, 15}, r3 = {4, 8, 12, 16};
  for (int k = 0; k < 4; ++k) {
    // The coefficients are compared unnormalised: for k = 0, left is 4 + 1 = 5 and right is 4 - 1
    // = 3.
    EXPECT_FLOAT_EQ(f.planes[kLeft][k], r3[k] + r0[k]);
    EXPECT_FLOAT_EQ(f.planes[kRight][k], r3[k] - r0[k]);
    EXPECT_FLOAT_EQ(f.planes[kBottom][k], r3[k] + r1[k]);
    EXPECT_FLOAT_EQ(f.planes[kTop][k], r3[k] - r1[k]);
    // Near is row 2 alone because clip depth starts at 0; a range starting at -w would need r3 +
    // r2.
    EXPECT_FLOAT_EQ(f.planes[kNear][k], r2[k]);
    EXPECT_FLOAT_EQ(f.planes[kFar][k], r3[k] - r2[k]);
  }
}

TEST(Frustum, BoxTests) {
  // With a 90 degree square view the half-width equals the distance. At z = -11 the left edge is x
  // = -11, so a box ending at x = -12 is outside, while one reaching x = -9 is partly inside.
  const Frustum f = straight_ahead();
  struct Case {
    const char* what;
    Vec3 lo, hi;
    bool visible;
  } cases[] = {
      {"wholly behind the camera", {-1, -1, 2}, {1, 1, 4}, false},
      {"straddling the near plane", {-1, -1, -1}, {1, 1, 1}, true},
      {"straddling the left plane", {-20, -1, -11}, {-9, 1, -9}, true},
      {"wholly left of the view", {-30, -1, -11}, {-12, 1, -9}, false},
      {"wholly above the view", {-1, 12, -11}, {1, 20, -9}, false},
      {"beyond the far plane", {-1, -1, -2000}, {1, 1, -1200}, false},
      {"spanning the whole view", {-5000, -5000, -5000}, {5000, 5000, 5000}, true},
      {"a chunk column ahead", {-8, 0, -40}, {8, 256, -24}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(f.box_visible(c.lo, c.hi), c.visible) << c.what;
}

TEST(Frustum, BoxBehindIsRejectedByTheNearPlane) {
  const Frustum f = straight_ahead();
  EXPECT_TRUE(plane_rejects(f, kNear, {-1, -1, 2}, {1, 1, 4}));
  EXPECT_FALSE(plane_rejects(f, kNear, {-1, -1, -1}, {1, 1, 1}));
  // Each plane of the view-filling box passes on its own.
  for (int p = 0; p < 6; ++p) EXPECT_FALSE(plane_rejects(f, p, {-5000, -5000, -5000}, {5000, 5000, 5000})) << "plane " << p;
}

}  // namespace
