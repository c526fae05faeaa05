#include "voxel/trig.hpp"

#include <limits>

namespace voxel::trig {

namespace {

// pi / 2 split in three doubles (Cody-Waite): the first two have trailing zero bits, so
// k times them is exact for the quadrant counts reached here and the reduction loses
// almost nothing.
constexpr double kPio2Hi = 1.57079632673412561417e+00;
constexpr double kPio2Mid = 6.07710050630396597660e-11;
constexpr double kPio2Lo = 2.02226624879595063154e-21;
constexpr double kTwoOverPi = 6.36619772367581382433e-01;

// Taylor polynomials on |r| <= pi/4, truncated where the next term is below 1e-16 of
// the result: good to about 1e-17 absolute, far inside one float ulp.
double sin_poly(double r) {
  double r2 = r * r;
  double p = 1.0 / 1307674368000.0;    // 1/15!
  p = p * r2 - 1.0 / 6227020800.0;     // 1/13!
  p = p * r2 + 1.0 / 39916800.0;       // 1/11!
  p = p * r2 - 1.0 / 362880.0;         // 1/9!
  p = p * r2 + 1.0 / 5040.0;           // 1/7!
  p = p * r2 - 1.0 / 120.0;            // 1/5!
  p = p * r2 + 1.0 / 6.0;              // 1/3!
  return r - r * (r2 * p);
}

double cos_poly(double r) {
  double r2 = r * r;
  double p = 1.0 / 20922789888000.0;   // 1/16!
  p = p * r2 - 1.0 / 87178291200.0;    // 1/14!
  p = p * r2 + 1.0 / 479001600.0;      // 1/12!
  p = p * r2 - 1.0 / 3628800.0;        // 1/10!
  p = p * r2 + 1.0 / 40320.0;          // 1/8!
  p = p * r2 - 1.0 / 720.0;            // 1/6!
  p = p * r2 + 1.0 / 24.0;             // 1/4!
  p = p * r2 - 1.0 / 2.0;              // 1/2!
  return 1.0 + r2 * p;
}

// Round half away from zero without the maths library; |v| is far below 2^52 here.
double nearest_integer(double v) {
  double magnitude = v < 0 ? -v : v;
  double whole = static_cast<double>(static_cast<long long>(magnitude + 0.5));
  return v < 0 ? -whole : whole;
}

}  // namespace

SinCos sincos(float angle) {
  double a = static_cast<double>(angle);
  if (!(a - a == 0.0)) {  // NaN or an infinity
    float nan = std::numeric_limits<float>::quiet_NaN();
    return {nan, nan};
  }
  // Float inputs reach 3.4e38; beyond 2^50 quadrants the reduction is meaningless anyway,
  // so fold such angles to zero rather than overflow the quadrant count.
  double k = a * kTwoOverPi;
  if (k > 1e15 || k < -1e15) return {0.0f, 1.0f};
  k = nearest_integer(k);
  double r = a - k * kPio2Hi;
  r = r - k * kPio2Mid;
  r = r - k * kPio2Lo;
  long long quadrant = static_cast<long long>(k) & 3;
  double s = sin_poly(r);
  double c = cos_poly(r);
  double sin_v = 0, cos_v = 0;
  switch (quadrant) {
    case 0: sin_v = s; cos_v = c; break;
    case 1: sin_v = c; cos_v = -s; break;
    case 2: sin_v = -s; cos_v = -c; break;
    default: sin_v = -c; cos_v = s; break;
  }
  return {static_cast<float>(sin_v), static_cast<float>(cos_v)};
}

}  // namespace voxel::trig
