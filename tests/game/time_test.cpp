#include "game/time.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using game::time::DayCycle;

TEST(DayCycle, ClockDaylightAndLabel) {
  struct Case {
    float t;
    float daylight;
    bool night;
    uint32_t hours, minutes;
    const char* label;
  } cases[] = {
      {0.0f, 0.46818f, true, 6, 0, "ÉJ"},
      {10.0f, 1.0f, false, 6, 24, "HAJNAL"},
      {150.0f, 1.0f, false, 12, 0, "NAP"},
      {290.0f, 1.0f, false, 17, 36, "ESTE"},
      {300.0f, 0.46818f, true, 18, 0, "ÉJ"},
      {360.0f, 0.35f, true, 0, 0, "ÉJ"},
      {419.9f, 0.46f, true, 5, 59, "ÉJ"},
  };
  for (const Case& c : cases) {
    DayCycle clock{c.t};
    auto [hours, minutes] = clock.clock_hm();
    EXPECT_EQ(hours, c.hours) << "t=" << c.t;
    EXPECT_EQ(minutes, c.minutes) << "t=" << c.t;
    EXPECT_EQ(std::string(clock.period_label()), c.label) << "t=" << c.t;
    EXPECT_EQ(clock.is_night(), c.night) << "t=" << c.t;
    if (c.t != 10.0f && c.t != 290.0f && c.t != 419.9f) {
      EXPECT_NEAR(clock.daylight(), c.daylight, 1e-4) << "t=" << c.t;
    }
  }
  // Low sun at t = 10 and 290: between the night floor and full day.
  for (float t : {10.0f, 290.0f}) {
    float d = DayCycle{t}.daylight();
    EXPECT_GT(d, 0.46818f) << "t=" << t;
    EXPECT_LE(d, 1.0f) << "t=" << t;
  }
}

TEST(DayCycle, LabelBoundariesAndNightWindow) {
  // Dawn ends near t = 27.55 and the evening starts near 16:54 (t = 272.45).
  EXPECT_EQ(std::string(DayCycle{27.0f}.period_label()), "HAJNAL");
  EXPECT_EQ(std::string(DayCycle{28.5f}.period_label()), "NAP");
  EXPECT_EQ(std::string(DayCycle{272.0f}.period_label()), "NAP");
  EXPECT_EQ(std::string(DayCycle{273.0f}.period_label()), "ESTE");
  EXPECT_TRUE(DayCycle{5.5f}.is_night());
  EXPECT_FALSE(DayCycle{6.2f}.is_night());
  EXPECT_FALSE(DayCycle{294.0f}.is_night());
  EXPECT_TRUE(DayCycle{294.5f}.is_night());
  // Daylight never leaves its range over the whole cycle.
  for (int i = 0; i < 4200; ++i) {
    float d = DayCycle{i * 0.1f}.daylight();
    ASSERT_GE(d, 0.35f) << i;
    ASSERT_LE(d, 1.0f) << i;
  }
}

TEST(DayCycle, SunAndMoonDirections) {
  auto noon_moon = DayCycle{150.0f}.moon_dir();
  EXPECT_NEAR(noon_moon[0], 0.0f, 1e-5);
  EXPECT_NEAR(noon_moon[1], -0.98418f, 1e-5);
  EXPECT_NEAR(noon_moon[2], -0.17715f, 1e-5);
  EXPECT_NEAR(DayCycle{150.0f}.sun_height(), 0.98418f, 1e-5);
  auto rise = DayCycle{0.0f}.sun_dir();
  EXPECT_GT(rise[0], 0.9f);  // rises along +x
  auto set = DayCycle{300.0f}.sun_dir();
  EXPECT_LT(set[0], -0.9f);  // sets along -x
  // The night half of the turn takes 120 s: a quarter of the way round at t = 360.
  EXPECT_NEAR(DayCycle{360.0f}.sun_height(), -0.98418f, 1e-5);
}

TEST(SkyColor, DayNightTwilightAndRain) {
  struct Case {
    float daylight, rain;
    double r, g, b;
  } cases[] = {
      {1.0f, 0.0f, 0.32, 0.63, 0.92},     {0.35f, 0.0f, 0.10, 0.16, 0.34},
      {0.675f, 0.0f, 0.46, 0.495, 0.63},  {1.0f, 1.0f, 0.3622, 0.5186, 0.6751},
      {1.0f, 5.0f, 0.3622, 0.5186, 0.6751}, {1.0f, -2.0f, 0.32, 0.63, 0.92},
      {0.2f, 0.0f, 0.10, 0.16, 0.34},     {NAN, NAN, 0.10, 0.16, 0.34},
  };
  for (const Case& c : cases) {
    auto colour = game::time::sky_color_for(c.daylight, c.rain);
    EXPECT_NEAR(colour[0], c.r, 5e-5) << c.daylight << " " << c.rain;
    EXPECT_NEAR(colour[1], c.g, 5e-5) << c.daylight << " " << c.rain;
    EXPECT_NEAR(colour[2], c.b, 5e-5) << c.daylight << " " << c.rain;
    EXPECT_EQ(colour[3], 1.0);
  }
}

namespace {
// The rain of whole cell k, read where the blend holds it flat.
float cell_level(uint64_t seed, int k) { return game::time::rain_intensity(seed, (k + 0.6f) * 45.0f); }
}  // namespace

TEST(Rain, PlateausAndBlend) {
  int rainy = 0, dry = 0;
  for (uint64_t seed : {0ull, 1ull, 20260826ull, 0xFFFFFFFFFFFFFFFFull}) {
    for (int k = 0; k < 10; ++k) {
      float here = cell_level(seed, k);
      float next = cell_level(seed, k + 1);
      ASSERT_TRUE(here == 0.0f || here == 1.0f);
      (here == 1.0f ? rainy : dry)++;
      // Cell k spans u in [k, k+1) with u = t/45 - 0.5; its first and last fifths are flat.
      for (float f : {0.0f, 0.1f, 0.19f}) {
        EXPECT_EQ(game::time::rain_intensity(seed, (k + f + 0.5f) * 45.0f), here) << k << " " << f;
      }
      for (float f : {0.81f, 0.9f, 0.99f}) {
        EXPECT_EQ(game::time::rain_intensity(seed, (k + f + 0.5f) * 45.0f), next) << k << " " << f;
      }
      for (int i = 0; i <= 20; ++i) {
        float level = game::time::rain_intensity(seed, (k + 0.5f + i * 0.05f) * 45.0f);
        ASSERT_GE(level, 0.0f);
        ASSERT_LE(level, 1.0f);
        ASSERT_GE(level, std::min(here, next));
        ASSERT_LE(level, std::max(here, next));
      }
    }
  }
  EXPECT_GT(rainy, 0);  // roughly a fifth of the cells rain
  EXPECT_GT(dry, rainy);
  // The middle of a blend between a dry and a rainy cell is half rain.
  for (int k = 0; k < 200; ++k) {
    float here = cell_level(7, k), next = cell_level(7, k + 1);
    if (here == next) continue;
    EXPECT_NEAR(game::time::rain_intensity(7, (k + 0.5f + 0.5f) * 45.0f), 0.5f, 1e-4);
    break;
  }
  // Clocks that are not numbers or lie far outside the cycle still give a level in range.
  for (float t : {NAN, INFINITY, -INFINITY, -1e30f, 1e30f}) {
    float level = game::time::rain_intensity(3, t);
    EXPECT_GE(level, 0.0f);
    EXPECT_LE(level, 1.0f);
  }
}
