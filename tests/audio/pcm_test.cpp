/*
 * Pins down the sample conversions by value: linear resampling between rates, and float to 16-bit.
 * Resampling tests feed either a ramp, whose distinct samples show which source position an output
 * came from, or a constant, where the length is what counts.
 */
#include "audio/pcm.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using audio::resample_linear;

namespace {
std::vector<float> ramp(size_t n) {
  std::vector<float> samples(n);
  for (size_t i = 0; i < n; ++i) samples[i] = static_cast<float>(i) / 1000.0f;
  return samples;
}
}  // namespace

TEST(Resample, DownToVoiceRateTakesEveryThirdSample) {
  const std::vector<float> src = ramp(960);
  const std::vector<float> out = resample_linear(src, 48000, 16000);
  ASSERT_EQ(out.size(), 320u);
  // 48000 / 16000 is 3, so each output falls on a whole source position and must match exactly,
  // with nothing interpolated.
  for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], src[3 * i]) << "i " << i;
}

TEST(Resample, UpFromVoiceRateRepeatsTheLastSample) {
  const std::vector<float> src = ramp(320);
  const std::vector<float> out = resample_linear(src, 16000, 48000);
  ASSERT_EQ(out.size(), 960u);
  EXPECT_EQ(out[0], src[0]);
  EXPECT_EQ(out[3], src[1]);
  EXPECT_NEAR(out[4], (src[1] * 2 + src[2]) / 3, 1e-6f);  // a third of the way on
  // These fall at source positions 319, 319.33 and 319.67; there is no sample 320 to blend
  // towards, so the last one is held.
  for (size_t i = 957; i < 960; ++i) EXPECT_EQ(out[i], src[319]) << "i " << i;
}

TEST(Resample, LengthsRoundDown) {
  // Length is n * to / from, rounded down: 1 * 44100 / 16000 = 2.76 gives 2, and 1 * 16000 / 44100
  // = 0.36 gives none.
  struct Case { size_t n; uint32_t from, to; size_t length; } cases[] = {
      {1, 16000, 44100, 2}, {1, 44100, 16000, 0}, {0, 16000, 48000, 0},
      {441, 44100, 16000, 160}, {5, 16000, 16000, 5},
  };
  for (const Case& c : cases) {
    const std::vector<float> src(c.n, 0.25f);
    const std::vector<float> out = resample_linear(src, c.from, c.to);
    EXPECT_EQ(out.size(), c.length) << c.n << " samples " << c.from << " -> " << c.to;
    for (float sample : out) EXPECT_EQ(sample, 0.25f);
  }
}

TEST(Pcm, ToI16ClampsAndTruncates) {
  // The scale is 32767 both ways and fractions drop towards zero: -0.5 gives -16383.5, so -16383.
  struct Case { float in; int16_t out; } cases[] = {
      {1.5f, 32767}, {1.0f, 32767}, {-1.0f, -32767}, {-7.0f, -32767}, {0.99999f, 32766},
      {0.0f, 0}, {-0.5f, -16383}, {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(audio::to_i16(c.in), c.out) << "in " << c.in;
}
