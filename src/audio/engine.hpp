// The sound engine: the default output device fed by the mixer on the audio layer's
// thread, the bank built at the device's rate, the play operations of the game thread,
// and the microphone and voice-chat queue. Only the voice list, the voice queue and the
// microphone buffer (behind mutexes) and the master volume and voice gain (atomics)
// cross threads. Without an output device the engine runs at 44,100 Hz and plays
// nothing; a moved-from engine is silent too, and every call on it does nothing.
#pragma once
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "audio/bank.hpp"
#include "audio/device.hpp"
#include "audio/mic.hpp"
#include "audio/mixer.hpp"
#include "audio/voice_queue.hpp"

namespace audio {

// The mixer state shared by the game thread and the output callback.
struct Shared {
  std::mutex voices_mutex;
  std::vector<Voice> voices;  // oldest first; room for kMaxVoices
  std::mutex voice_queue_mutex;
  VoiceQueue voice_queue;
  std::atomic<uint32_t> master{0};                                   // bits of an f32, relaxed
  std::atomic<uint32_t> voice_gain{std::bit_cast<uint32_t>(1.0f)};  // bits of an f32, relaxed

  float load_master() const { return std::bit_cast<float>(master.load(std::memory_order_relaxed)); }
  void store_master(float value) {
    master.store(std::bit_cast<uint32_t>(value), std::memory_order_relaxed);
  }
  float load_voice_gain() const { return std::bit_cast<float>(voice_gain.load(std::memory_order_relaxed)); }
  void store_voice_gain(float value) {
    voice_gain.store(std::bit_cast<uint32_t>(value), std::memory_order_relaxed);
  }
};

// What the output callback holds.
struct OutputContext {
  std::shared_ptr<Shared> shared;
  uint32_t channels = 0;
};

struct OutputStream {
  std::unique_ptr<OutputContext> context;  // declared first: the device closes before it goes
  std::unique_ptr<Device> device;
};

inline constexpr std::chrono::seconds MIC_RETRY{2};

struct Audio {
  std::optional<OutputStream> stream;  // absent: no usable output device, silent
  std::shared_ptr<Shared> shared;      // null once moved from
  Bank bank;  // outlives the stream, so the voices' samples stay valid in the callback
  std::optional<Mic> mic;
  uint32_t rate = 44100;
  float effect_volume = 1.0f;
  float music_volume = 1.0f;
  OpenDevice open_device;  // for the output here and the microphone later
  // Opening a missing microphone costs the audio layer a device scan, so after a failure
  // it is tried again only once MIC_RETRY has passed on this clock.
  std::function<std::chrono::steady_clock::time_point()> clock = std::chrono::steady_clock::now;
  std::optional<std::chrono::steady_clock::time_point> mic_retry_at;

  Audio(float master, float effect, float music, OpenDevice open_device = open_default_device);
  Audio(Audio&& other) noexcept;  // leaves other silent
  Audio& operator=(Audio&& other) noexcept;
  ~Audio();

  // Starts bank sound id at a volume; below 0.01 (NaN counts as 0) nothing starts.
  void trigger(SoundId id, float volume);
  void play(SoundId id);
  void play_at(SoundId id, float distance);  // distance in blocks from the listener
  void play_ambient(SoundId id);
  void play_ambient_vol(SoundId id, float x);
  void set_master(float value);

  // Opens or closes the default microphone; a missing one leaves it off, silently, and
  // is not asked for again within MIC_RETRY.
  void set_mic(bool on);
  // Captured audio since the last call at the given rate; empty with no microphone.
  std::vector<int16_t> drain_mic(uint32_t rate);
  // Queues received voice audio recorded at the given rate; keeps at most two seconds.
  void push_voice(std::span<const float> samples, uint32_t rate);
  // Samples at the output rate waiting in the voice queue.
  size_t voice_backlog();

 private:
  void release();
};

}  // namespace audio
