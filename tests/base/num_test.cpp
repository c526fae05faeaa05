/*
 * Checks the numeric helpers at the points where plain C++ is undefined or rounds differently:
 * conversion of out-of-range floats, division of negative numbers and signed overflow. The tests
 * share no state and call the helpers directly, several from tables whose failing row is named by
 * its input.
 */
#include "base/num.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace num = base::num;

TEST(Num, TruncSaturatesAndMapsNanToZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // 2147483648.0f is 2^31, one more than INT32_MAX, so it has to clamp, while -2^31 is exactly
  // INT32_MIN.
  struct Case { float v; int32_t want; } cases[] = {
      {0.0f, 0},          {1.9f, 1},           {-1.9f, -1},        {-0.5f, 0},
      {2147483648.0f, INT32_MAX},              {-2147483648.0f, INT32_MIN},
      {3e9f, INT32_MAX},  {-3e9f, INT32_MIN},  {inf, INT32_MAX},   {-inf, INT32_MIN},
      {nan, 0},
  };
  for (auto c : cases) EXPECT_EQ(num::trunc_i32(c.v), c.want) << "v=" << c.v;
  EXPECT_EQ(num::trunc_u8(300.0f), 255);
  EXPECT_EQ(num::trunc_u8(-4.0f), 0);
  EXPECT_EQ(num::trunc_u8(nan), 0);
  EXPECT_EQ(num::trunc_u32(-1.0), 0u);
  EXPECT_EQ(num::trunc_i64(1e30), INT64_MAX);
}

TEST(Num, FloorHandlesNegativesAndLimits) {
  struct Case { double v; int32_t want; } cases[] = {
      {0.0, 0}, {0.5, 0}, {-0.5, -1}, {-1.0, -1}, {-1.0001, -2}, {7.99, 7},
      {-3e10, INT32_MIN}, {3e10, INT32_MAX}, {std::nan(""), 0},
  };
  for (auto c : cases) EXPECT_EQ(num::floor_i32(c.v), c.want) << "v=" << c.v;
}

TEST(Num, FloorDivisionAndModulo) {
  // q rounds toward minus infinity and r stays in 0..15, with a == q * b + r: -17 is -2 * 16 + 15,
  // where the built-in / and % give -1 and -1.
  struct Case { int32_t a, b, q, r; } cases[] = {
      {0, 16, 0, 0},   {15, 16, 0, 15}, {16, 16, 1, 0},  {-1, 16, -1, 15},
      {-16, 16, -1, 0}, {-17, 16, -2, 15}, {300, 16, 18, 12}, {INT32_MIN, 16, -134217728, 0},
  };
  for (auto c : cases) {
    EXPECT_EQ(num::floor_div(c.a, c.b), c.q) << "a=" << c.a;
    EXPECT_EQ(num::floor_mod(c.a, c.b), c.r) << "a=" << c.a;
  }
  EXPECT_EQ(num::floor_div(int64_t{-1}, int64_t{16}), -1);
  EXPECT_EQ(num::floor_mod(int64_t{-1}, int64_t{16}), 15);
}

TEST(Num, WrappingArithmeticWraps) {
  EXPECT_EQ(num::wrap_add(INT32_MAX, 1), INT32_MIN);
  EXPECT_EQ(num::wrap_sub(INT32_MIN, 1), INT32_MAX);
  // The product is 2^32, whose low 32 bits are zero.
  EXPECT_EQ(num::wrap_mul(65536, 65536), 0);
  EXPECT_EQ(num::wrap_neg(INT32_MIN), INT32_MIN);
  EXPECT_EQ(num::wrap_add(INT64_MAX, int64_t{1}), INT64_MIN);
  EXPECT_EQ(num::wrap_mul(int64_t{0x100000000}, int64_t{0x100000000}), 0);
}
