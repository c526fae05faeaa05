// The software mixer: up to 24 playing bank sounds and the voice-chat queue, summed
// unscaled, times the master volume, clipped to [-1, 1] and copied into every channel.
// Pure functions: the output callback calls mix under the voice and queue locks; it
// allocates nothing and frees nothing, since voices only point into the bank, which
// outlives the output stream.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "audio/voice_queue.hpp"

namespace audio {

constexpr size_t kMaxVoices = 24;
// Quieter sounds are not worth a voice.
constexpr float kMinVolume = 0.01f;

struct Voice {
  std::span<const float> samples;  // a bank buffer
  size_t pos = 0;                  // next sample to play
  float volume = 0.0f;             // fixed when the sound starts
};

// A volume as the mixer may use it: clamped to [0, 1], NaN as 0.
float clamp_volume(float volume);

// Loudness at a distance in blocks from the listener, 1 at the listener; no panning.
float distance_gain(float distance);

// Adds a voice at the end of the list, first removing the oldest when 24 already play.
// The list must have room for kMaxVoices so that this never reallocates.
void start_voice(std::vector<Voice>& voices, std::span<const float> samples, float volume);

// Fills an interleaved buffer: one value per frame in each of its channels (a last,
// incomplete frame gets it in the channels it has). Every voice advances one sample per
// frame, the queue gives up one sample per frame while it lasts, and voices that have
// ended leave the list afterwards, the others keeping their order.
void mix(std::span<float> out, uint32_t channels, std::vector<Voice>& voices, VoiceQueue& queue,
         float master, float voice_gain);

}  // namespace audio
