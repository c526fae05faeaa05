// IMA ADPCM: 16-bit samples as 4-bit codes, with the standard step and index tables.
// The coder's state (predictor and step index) is a plain value that the caller carries
// from frame to frame, so every voice frame can restart from the state in its header.
// Pure functions; nothing here allocates beyond the returned lists.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace net::adpcm {

constexpr int32_t MAX_INDEX = 88;

struct State {
  int32_t predictor = 0;  // always within i16
  int32_t index = 0;      // 0 to MAX_INDEX
};

// One sample in, one 4-bit code out; the state moves exactly as the decoder's will.
uint8_t encode_sample(State& state, int16_t sample);
// One 4-bit code (the high bits are ignored) in, the decoded sample out.
int16_t decode_code(State& state, uint8_t code);

// Two codes a byte, the earlier sample in the low four bits; an odd count leaves the
// last byte's high four bits 0. The state is first brought into range, then carried on.
std::vector<uint8_t> encode(std::span<const int16_t> samples, State& state);
// The samples of `codes` (two a byte, low four bits first), at most `max_samples`. The
// state is taken as given, with its fields first brought into range.
std::vector<int16_t> decode(std::span<const uint8_t> codes, State state, size_t max_samples);

}  // namespace net::adpcm
