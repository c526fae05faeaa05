/*
 * Resampling maps each output index back to a fractional input position and blends the two samples
 * around it; nothing is kept between calls.
 */
#include "audio/pcm.hpp"

#include <algorithm>

#include "base/assert.hpp"
#include "base/num.hpp"

namespace audio {

std::vector<float> resample_linear(std::span<const float> samples, uint32_t from, uint32_t to) {
  const size_t n = samples.size();
  if (n == 0) return {};
  if (from == to) return std::vector<float>(samples.begin(), samples.end());
  QV_ASSERT(from != 0 && "resampling from a rate of 0");
  const uint64_t length = static_cast<uint64_t>(n) * to / from;
  const double ratio = static_cast<double>(from) / static_cast<double>(to);
  std::vector<float> out(length);
  for (uint64_t i = 0; i < length; ++i) {
    // Computed afresh from i, so rounding errors do not add up over a long buffer.
    const double pos = static_cast<double>(i) * ratio;
    const uint64_t j = static_cast<uint64_t>(pos);  // pos is finite and non-negative
    const float a = samples[std::min<uint64_t>(j, n - 1)];
    // With 3 samples from rate 1 to 2, i = 5 gives position 2.5, and j + 1 = 3 is held at 2.
    const float b = samples[std::min<uint64_t>(j + 1, n - 1)];
    const float frac = static_cast<float>(pos - static_cast<double>(j));
    out[i] = (b - a) * frac + a;
  }
  return out;
}

int16_t to_i16(float sample) {
  // NaN passes through the clamp, so trunc_i32 decides its result.
  const float clamped = std::clamp(sample, -1.0f, 1.0f);
  return static_cast<int16_t>(base::num::trunc_i32(clamped * 32767.0f));
}

}  // namespace audio
