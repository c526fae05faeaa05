// Microphone capture for voice chat: the default input device at its own rate and
// channel count, downmixed to mono into a buffer the capture callback shares with the
// game thread, and handed out resampled and as 16-bit samples.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "audio/device.hpp"

namespace audio {

// Captured mono samples at the microphone's rate, oldest first.
struct MicBuffer {
  std::mutex mutex;
  std::vector<float> samples;
};

// What the capture callback holds.
struct CaptureContext {
  std::shared_ptr<MicBuffer> buffer;
  uint32_t channels = 0;
  uint32_t rate = 0;
};

struct InputStream {
  std::unique_ptr<CaptureContext> context;  // declared first: the device closes before it goes
  std::unique_ptr<Device> device;
};

struct Mic {
  InputStream stream;
  std::shared_ptr<MicBuffer> buffer;
  uint32_t rate = 0;
  // The list swapped in for the captured one at each drain, so that the capture
  // callback keeps appending into memory that is already there.
  std::vector<float> spare;
  // The resampling carried from drain to drain, so that draining in pieces gives the
  // stream one drain of everything would and loses no time: the captured samples the
  // next output sample still needs, the output samples given since the phase's origin,
  // and the input index (from that origin) of carry's first sample.
  std::vector<float> carry;
  uint64_t given = 0;
  uint64_t carry_start = 0;
};

// Appends one buffer of interleaved input as mono: each frame's sum divided by the
// channel count (the full count, also for a shorter last frame). A buffer left
// undrained for more than two seconds is cleared first.
void capture_frames(std::vector<float>& buffer, std::span<const float> interleaved,
                    uint32_t channels, uint32_t rate);

// The input device that open_device gives, capturing; nothing when it cannot be opened.
std::optional<Mic> open_mic(const OpenDevice& open_device);

// Everything captured since the last drain, resampled to the given rate, as 16-bit. The
// captured samples beyond the last whole output sample wait for the next drain.
std::vector<int16_t> drain(Mic& mic, uint32_t rate);

}  // namespace audio
