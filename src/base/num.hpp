// Numeric helpers every module uses for coordinates and conversions.
// Float-to-integer conversions here saturate and map NaN to 0, coordinate division
// floors toward negative infinity, and wrapping arithmetic never overflows a signed type.
#pragma once
#include <cstdint>

namespace base::num {

// Truncates toward zero, saturating at the i32 limits; NaN gives 0.
constexpr int32_t trunc_i32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}
constexpr int32_t trunc_i32(float v) { return trunc_i32(static_cast<double>(v)); }

// Truncates toward zero, saturating at 0 and the u32 limit; NaN gives 0.
constexpr uint32_t trunc_u32(double v) {
  if (!(v == v) || v <= 0.0) return 0;
  if (v >= 4294967295.0) return UINT32_MAX;
  return static_cast<uint32_t>(v);
}
constexpr uint32_t trunc_u32(float v) { return trunc_u32(static_cast<double>(v)); }

// Saturating conversions to the small unsigned types (NaN gives 0).
constexpr uint8_t trunc_u8(float v) {
  uint32_t u = trunc_u32(v);
  return static_cast<uint8_t>(u > 255u ? 255u : u);
}
constexpr uint16_t trunc_u16(float v) {
  uint32_t u = trunc_u32(v);
  return static_cast<uint16_t>(u > 65535u ? 65535u : u);
}

// Truncates toward zero, saturating at the i64 limits; NaN gives 0.
constexpr int64_t trunc_i64(double v) {
  if (!(v == v)) return 0;
  if (v >= 9223372036854775807.0) return INT64_MAX;
  if (v <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(v);
}

// The floor of v as an integer, saturating; NaN gives 0.
constexpr int32_t floor_i32(double v) {
  int32_t t = trunc_i32(v);
  if (v == v && static_cast<double>(t) > v && t != INT32_MIN) return t - 1;
  return t;
}
constexpr int32_t floor_i32(float v) { return floor_i32(static_cast<double>(v)); }

// Division and modulo rounding toward negative infinity, for coordinates that go negative:
// floor_div(-1, 16) == -1, floor_mod(-1, 16) == 15. b must be positive.
constexpr int32_t floor_div(int32_t a, int32_t b) {
  int32_t q = a / b;
  if ((a % b) != 0 && ((a < 0) != (b < 0))) --q;
  return q;
}
constexpr int32_t floor_mod(int32_t a, int32_t b) {
  int32_t r = a % b;
  if (r != 0 && ((r < 0) != (b < 0))) r += b;
  return r;
}
constexpr int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b) != 0 && ((a < 0) != (b < 0))) --q;
  return q;
}
constexpr int64_t floor_mod(int64_t a, int64_t b) {
  int64_t r = a % b;
  if (r != 0 && ((r < 0) != (b < 0))) r += b;
  return r;
}

// Two's-complement wrapping arithmetic: the unsigned operation, reinterpreted.
constexpr int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t wrap_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t wrap_mul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
constexpr int32_t wrap_neg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }
constexpr int64_t wrap_add(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
constexpr int64_t wrap_sub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
constexpr int64_t wrap_mul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
constexpr int64_t wrap_neg(int64_t a) { return static_cast<int64_t>(0u - static_cast<uint64_t>(a)); }

}  // namespace base::num
