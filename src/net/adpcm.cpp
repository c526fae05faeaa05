/*
 * Codes each 16-bit sample as a 4-bit difference from a running prediction, measured against a
 * step that grows and shrinks with the signal. From sample to sample only decode_code moves the
 * state: encode_sample ends by calling it, so both sides keep the same predictor and index. The
 * list functions clamp the state first, because the single-sample ones index the step table
 * unchecked.
 */
#include "net/adpcm.hpp"

#include <algorithm>
#include <array>

namespace net::adpcm {
namespace {

constexpr std::array<int32_t, MAX_INDEX + 1> STEP_TABLE = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr std::array<int32_t, 16> INDEX_TABLE = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

}  // namespace

int16_t decode_code(State& state, uint8_t code) {
  code &= 0x0F;
  const int32_t step = STEP_TABLE[static_cast<size_t>(state.index)];
  // This eighth of a step goes into every code's difference and lands it mid-way in the quarter
  // step the encoder's bits leave open.
  int32_t diff = step >> 3;
  if (code & 4) diff += step;
  if (code & 2) diff += step >> 1;
  if (code & 1) diff += step >> 2;
  state.predictor = std::clamp(state.predictor + ((code & 8) ? -diff : diff), -32768, 32767);
  state.index = std::clamp(state.index + INDEX_TABLE[code], 0, MAX_INDEX);
  return static_cast<int16_t>(state.predictor);
}

// From a fresh state the step is 7: sample 10 sets bits 4 and 2 (10 - 7 - 3 = 0), so the code is
// 6; decoding adds 0 + 7 + 3, leaving predictor 10 and index 6.
uint8_t encode_sample(State& state, int16_t sample) {
  const int32_t step = STEP_TABLE[static_cast<size_t>(state.index)];
  int32_t d = static_cast<int32_t>(sample) - state.predictor;
  uint8_t code = d < 0 ? 8 : 0;
  int32_t m = d < 0 ? -d : d;
  if (m >= step) {
    code |= 4;
    m -= step;
  }
  if (m >= step >> 1) {
    code |= 2;
    m -= step >> 1;
  }
  if (m >= step >> 2) code |= 1;
  decode_code(state, code);
  return code;
}

std::vector<uint8_t> encode(std::span<const int16_t> samples, State& state) {
  state.predictor = std::clamp(state.predictor, -32768, 32767);
  state.index = std::clamp(state.index, 0, MAX_INDEX);
  std::vector<uint8_t> codes((samples.size() + 1) / 2, 0);
  for (size_t i = 0; i < samples.size(); ++i) {
    const uint8_t code = encode_sample(state, samples[i]);
    codes[i / 2] |= static_cast<uint8_t>(i % 2 == 0 ? code : code << 4);
  }
  return codes;
}

std::vector<int16_t> decode(std::span<const uint8_t> codes, State state, size_t max_samples) {
  state.predictor = std::clamp(state.predictor, -32768, 32767);
  state.index = std::clamp(state.index, 0, MAX_INDEX);
  // Three samples encode to two bytes, which hold four codes; a limit of 3 drops the padding one.
  const size_t count = std::min(max_samples, codes.size() * 2);
  std::vector<int16_t> samples(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t byte = codes[i / 2];
    samples[i] = decode_code(state, i % 2 == 0 ? byte & 0x0F : byte >> 4);
  }
  return samples;
}

}  // namespace net::adpcm
