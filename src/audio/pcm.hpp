// Sample-format helpers shared by voice chat and the sound preview: linear resampling
// between rates and the conversion of float samples to 16-bit integers.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace audio {

// Linear interpolation from one rate to another, the last input sample repeated rather
// than read past the end; no filtering, so decimation is plain interpolation.
// Output length n × to / from, rounded down. from must not be 0 for non-empty input.
std::vector<float> resample_linear(std::span<const float> samples, uint32_t from, uint32_t to);

// Clamped to [-1, 1], scaled by 32767 and truncated toward zero; NaN gives 0.
int16_t to_i16(float sample);

}  // namespace audio
