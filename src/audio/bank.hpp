// The 25 sound effects, synthesised from sines, saws, squares and filtered noise.
// A pure function of the output rate: single-precision arithmetic in a fixed grouping,
// so the same rate always gives the same samples on every machine.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace audio {

// Index of a bank sound, 0..24.
using SoundId = uint8_t;

// One mono sound, samples in [-1, 1]; shared with the playing voices, never modified.
using SoundBuffer = std::shared_ptr<const std::vector<float>>;
using Bank = std::vector<SoundBuffer>;

constexpr size_t kSoundCount = 25;

// All 25 sounds at the given rate, in id order. A rate of 0 gives empty buffers.
Bank build_bank(uint32_t rate);

}  // namespace audio
