/*
 * Turns the clock t into an angle, the angle into a sun direction, and the sun's height into
 * daylight, the night test and the label. The HUD clock reads t directly, while sky colour and
 * rain are free functions fed by the caller.
 */
#include "game/time.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/num.hpp"

namespace game::time {
namespace {

constexpr float SUN_TILT = 0.18f;  // z part of the sun direction before normalising

// NaN-safe clamp: a value that is not a number counts as the low end.
float clamp01(float v) {
  if (!(v > 0.0f)) return 0.0f;
  return v < 1.0f ? v : 1.0f;
}

}  // namespace

// Each part of the cycle is stretched over half a turn: t = 150 gives pi / 2, and t = 360, halfway
// through the night, gives 1.5 pi.
float DayCycle::sun_angle() const {
  if (t <= DAYTIME_LENGTH) return t / DAYTIME_LENGTH * std::numbers::pi_v<float>;
  return std::numbers::pi_v<float> + (t - DAYTIME_LENGTH) / (DAY_LENGTH - DAYTIME_LENGTH) * std::numbers::pi_v<float>;
}

std::array<float, 3> DayCycle::sun_dir() const {
  float theta = sun_angle();
  float s = std::sin(theta);
  float c = std::cos(theta);
  float len = std::sqrt(s * s + c * c + 0.0324f);  // 0.0324 = SUN_TILT squared
  return {c / len, s / len, SUN_TILT / len};
}

float DayCycle::sun_height() const { return sun_dir()[1]; }

std::array<float, 3> DayCycle::moon_dir() const {
  std::array<float, 3> sun = sun_dir();
  return {-sun[0], -sun[1], -sun[2]};
}

float DayCycle::daylight() const {
  float h = sun_height();
  if (h > 0.18f) return 1.0f;
  if (h <= -0.04f) return 0.35f;
  // A straight ramp that meets both constants above: a height of 0.07 gives 0.11 / 0.22 = 0.5, so
  // 0.675.
  return 0.35f + 0.65f * clamp01((h + 0.04f) / 0.22f);
}

// The threshold lies above the horizon, so night starts about 6 s before t = 300 and lasts until
// about 6 s into the next cycle.
bool DayCycle::is_night() const { return sun_height() < 0.06f; }

std::pair<uint32_t, uint32_t> DayCycle::clock_hm() const {
  // In double: in f32, 17:36 (t = 290) would read 17:35.
  double clock = t;
  bool day = t < DAYTIME_LENGTH;
  double fraction = day ? clock / 300.0 : (clock - 300.0) / 120.0;
  double offset = day ? 6.0 : 18.0;
  // The fmod carries the night past midnight: t = 390 gives 0.75 x 12 + 18 = 27, shown as 03:00.
  double hours = std::fmod(fraction * 12.0 + offset, 24.0);
  uint32_t whole = base::num::trunc_u32(hours);
  uint32_t minutes = base::num::trunc_u32((hours - std::trunc(hours)) * 60.0);
  if (minutes > 59) minutes = 59;
  return {whole, minutes};
}

std::string_view DayCycle::period_label() const {
  float h = sun_height();
  if (h > 0.28f) return "NAP";
  if (h > 0.0f) return t < 150.0f ? "HAJNAL" : "ESTE";
  return "ÉJ";
}

std::array<double, 4> sky_color_for(float daylight, float rain) {
  double s = clamp01((daylight - 0.35f) / 0.65f);
  // Zero at full night and full day, and 1 at s = 0.5, so the twilight tint fades out at both
  // ends.
  double glow = std::min(4.0 * s * (1.0 - s), 1.0);
  double r = 0.10 + 0.22 * s + 0.25 * glow;
  double g = 0.16 + 0.47 * s + 0.10 * glow;
  double b = 0.34 + 0.58 * s;
  // Even full rain mixes in only 45% grey and dims by about 13%.
  double w = 0.45 * static_cast<double>(clamp01(rain));
  double grey = (r + g + b) / 3.0 * w;
  double dark = 1.0 - 0.28 * w;
  return {dark * (0.85 * grey + (1.0 - w) * r), dark * (0.88 * grey + (1.0 - w) * g),
          dark * (0.95 * grey + (1.0 - w) * b), 1.0};
}

namespace {

// Whether the 45 s cell k rains: a 24-bit hash of the cell and the seed below 0.22.
float cell_rain(uint64_t seed, int64_t k) {
  // The cast wraps a negative cell, which occurs: t below 22.5 s falls in cell -1.
  uint64_t x = (static_cast<uint64_t>(k) ^ seed ^ 0xA1A1u) * 0x9E3779B97F4A7C15ull;
  uint64_t y = ((x ^ (x >> 32)) * 0xBF58476D1CE4E5B9ull) >> 40;
  return static_cast<double>(y) * (1.0 / 16777216.0) < 0.22 ? 1.0f : 0.0f;
}

}  // namespace

float rain_intensity(uint64_t seed, float t) {
  // The half-cell shift puts a cell's own value at its middle: t = 67.5 gives u = 1, purely cell
  // 1, while t = 90 gives 1.5, an even mix of cells 1 and 2.
  float u = t / 45.0f - 0.5f;
  int64_t cell = base::num::trunc_i64(static_cast<double>(std::floor(u)));
  float fraction = u - static_cast<float>(cell);
  float a = cell_rain(seed, cell);
  float b = cell_rain(seed, base::num::wrap_add(cell, int64_t{1}));
  float m = clamp01((fraction - 0.2f) / 0.6f);
  float smooth = m * m * (3.0f - 2.0f * m);
  return a + (b - a) * smooth;
}

}  // namespace game::time
