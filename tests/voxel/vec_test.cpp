/*
 * Checks the direction of the cross product and which vectors can be normalised, on small values
 * worked out by hand.
 */
#include "voxel/vec.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vec = voxel::vec;

TEST(Vec, CrossIsRightHandedAndOrthogonal) {
  EXPECT_EQ(vec::cross({1, 0, 0}, {0, 1, 0}), (vec::Vec3{0, 0, 1}));
  EXPECT_EQ(vec::cross({0, 1, 0}, {1, 0, 0}), (vec::Vec3{0, 0, -1}));
  const vec::Vec3 a{0.3f, -1.2f, 2.5f}, b{-4.0f, 0.5f, 1.0f};
  const vec::Vec3 c = vec::cross(a, b);
  // Rounding in the float products rarely cancels exactly, hence the tolerance.
  EXPECT_NEAR(vec::dot(c, a), 0.0f, 1e-5f);
  EXPECT_NEAR(vec::dot(c, b), 0.0f, 1e-5f);
  EXPECT_EQ(vec::cross(a, a), (vec::Vec3{0, 0, 0}));
}

TEST(Vec, NormalisingRefusesWhatHasNoDirection) {
  // The length is 5, giving 3/5 and 4/5.
  EXPECT_EQ(vec::normalise_or_zero({3, 0, 4}), (vec::Vec3{0.6f, 0.0f, 0.8f}));
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    vec::Vec3 v;
  } cases[] = {{"zero", {0, 0, 0}}, {"denormal", {1e-40f, 0, 0}}, {"infinite", {inf, 0, 0}}, {"not a number", {nan, 1, 0}}};
  for (const Case& c : cases) {
    EXPECT_FALSE(vec::normalised(c.v).has_value()) << c.what;
    EXPECT_EQ(vec::normalise_or_zero(c.v), (vec::Vec3{0, 0, 0})) << c.what;
  }
  // Squared, 1e-15 gives 1e-30, which a float still holds; the denormal 1e-40 above squares to
  // zero.
  const vec::Vec3 tiny = *vec::normalised({0, 1e-15f, 0});
  EXPECT_FLOAT_EQ(tiny[1], 1.0f) << "small but representable lengths still give a direction";
}
