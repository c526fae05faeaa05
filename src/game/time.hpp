// The day clock, the sky's clear colour and the rain level.
// A day is 420 s: 300 s of day (the sun sweeps half a turn) and 120 s of night (the other
// half). Everything here is a pure function of the clock, the daylight and the world seed.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace game::time {

constexpr float DAY_LENGTH = 420.0f;    // one full cycle, seconds
constexpr float DAYTIME_LENGTH = 300.0f;  // the sunlit part at the start of the cycle

struct DayCycle {
  float t = 0.0f;  // seconds into the cycle, 0 <= t < 420; the caller wraps it with fmod

  // The sun's angle: 0..pi over the day, pi..2 pi over the shorter night.
  float sun_angle() const;
  // Unit vector towards the sun: rises along +x, highest at t = 150, sets along -x,
  // tilted a little towards +z so that it never passes exactly overhead.
  std::array<float, 3> sun_dir() const;
  float sun_height() const;  // y of sun_dir: positive only while 0 < t < 300
  std::array<float, 3> moon_dir() const;  // the opposite of the sun

  // Scale of sky light: 1 in full day, never below 0.35 so nights are dim, not black.
  float daylight() const;
  bool is_night() const;  // the sun below 0.06: monsters spawn and beds work
  // The HUD clock: the day runs 06:00..18:00, the night 18:00..06:00.
  std::pair<uint32_t, uint32_t> clock_hm() const;
  // "NAP" with the sun high, "HAJNAL" low before noon, "ESTE" low after noon, "ÉJ" below
  // the horizon.
  std::string_view period_label() const;
};

// RGBA clear colour of the frame: night blue to day blue with a red twilight glow,
// greyed and darkened by rain. daylight is DayCycle::daylight, rain 0..1.
std::array<double, 4> sky_color_for(float daylight, float rain);

// How hard it rains, 0 dry .. 1 full rain. Rain is decided per 45 s cell of the clock from
// the seed, so each world repeats its own pattern every cycle; neighbouring cells blend
// over the middle three fifths of a cell.
float rain_intensity(uint64_t seed, float t);

}  // namespace game::time
