/*
 * Starts sounds on the game thread and mixes them on the device's thread. trigger adds voices and
 * push_voice queues chat samples, each under its own mutex; output_callback takes both locks and
 * hands the lists to mix, with the volumes read from atomics. An engaged stream is the sign that
 * sound can be heard, and it implies that shared is not null. Setup and teardown run in opposite
 * orders: the device starts last and closes first.
 */
#include "audio/engine.hpp"

#include <utility>

#include "audio/lock.hpp"
#include "audio/pcm.hpp"
#include "base/assert.hpp"

namespace audio {

namespace {

constexpr uint32_t kSilentRate = 44100;

// len is in bytes and count in floats across all channels: 256 stereo frames arrive as 2048 bytes
// and give 512 floats.
void output_callback(void* userdata, uint8_t* stream, int len) {
  auto* context = static_cast<OutputContext*>(userdata);
  Shared& shared = *context->shared;
  const size_t count = len > 0 ? static_cast<size_t>(len) / sizeof(float) : 0;
  const std::span<float> out(reinterpret_cast<float*>(stream), count);
  const float master = shared.load_master();
  const float voice_gain = shared.load_voice_gain();
  // Always voices before queue; the game thread never holds both.
  auto voices = lock_or_die(shared.voices_mutex, "voices lock");
  auto queue = lock_or_die(shared.voice_queue_mutex, "voice queue lock");
  mix(out, context->channels, shared.voices, shared.voice_queue, master, voice_gain);
}

// Two seconds of voice chat at the output rate.
size_t voice_limit(uint32_t rate) { return static_cast<size_t>(rate) * 2; }

}  // namespace

Audio::Audio(float master, float effect, float music, OpenDevice open)
    : shared(std::make_shared<Shared>()), effect_volume(effect), music_volume(music), open_device(std::move(open)) {
  shared->voices.reserve(kMaxVoices);
  shared->store_master(clamp_volume(master));

  auto context = std::make_unique<OutputContext>();
  context->shared = shared;
  // The device is still paused here, so channels and the queue's room can be set below without a
  // lock. The callback keeps this raw context pointer; moving the unique_ptr into stream later
  // does not change the address.
  std::unique_ptr<Device> device = open_device(false, output_callback, context.get());
  rate = device ? device->rate : kSilentRate;
  if (device) {
    context->channels = device->channels;
    shared->voice_queue.reserve(voice_limit(rate));
  }
  bank = build_bank(rate);
  if (device) {
    device->start();
    stream = OutputStream{std::move(context), std::move(device)};
  }
}

void Audio::release() {
  // The callback must be stopped before the voices' bank buffers can go.
  stream.reset();
  shared.reset();
  bank.clear();
  mic.reset();
}

Audio::Audio(Audio&& other) noexcept
    : stream(std::move(other.stream)),
      shared(std::move(other.shared)),
      bank(std::move(other.bank)),
      mic(std::move(other.mic)),
      rate(other.rate),
      effect_volume(other.effect_volume),
      music_volume(other.music_volume),
      open_device(std::move(other.open_device)),
      clock(other.clock),
      mic_retry_at(other.mic_retry_at) {
  // A moved-from optional stays engaged around null pointers, so it is reset for the tests of
  // stream and mic to see a silent engine.
  other.stream.reset();
  other.mic.reset();
}

Audio& Audio::operator=(Audio&& other) noexcept {
  if (this == &other) return *this;
  // The old device must close before the bank its voices play from is replaced.
  release();
  stream = std::move(other.stream);
  shared = std::move(other.shared);
  bank = std::move(other.bank);
  mic = std::move(other.mic);
  rate = other.rate;
  effect_volume = other.effect_volume;
  music_volume = other.music_volume;
  open_device = std::move(other.open_device);
  clock = other.clock;
  mic_retry_at = other.mic_retry_at;
  other.stream.reset();
  other.mic.reset();
  return *this;
}

Audio::~Audio() { release(); }

void Audio::trigger(SoundId id, float volume) {
  volume = clamp_volume(volume);
  // Returns before the id check, so a silent engine accepts an id outside the bank.
  if (volume < kMinVolume || !stream) return;
  QV_ASSERT(id < bank.size() && "sound id outside the bank");
  auto lock = lock_or_die(shared->voices_mutex, "voices lock");
  start_voice(shared->voices, *bank[id], volume);
}

void Audio::play(SoundId id) { trigger(id, effect_volume); }

void Audio::play_at(SoundId id, float distance) {
  trigger(id, distance_gain(distance) * effect_volume);
}

void Audio::play_ambient(SoundId id) { trigger(id, music_volume * 0.35f); }

void Audio::play_ambient_vol(SoundId id, float x) {
  // x is clamped before scaling, so it can only lower the ambient level: x = 0.5 with music_volume
  // 0.8 gives 0.5 × 0.28 = 0.14.
  trigger(id, clamp_volume(x) * (music_volume * 0.35f));
}

void Audio::set_master(float value) {
  if (shared) shared->store_master(clamp_volume(value));
}

void Audio::set_mic(bool on) {
  if (!on) {
    mic.reset();
    return;
  }
  if (mic || !shared) return;
  const auto now = clock();
  // After a failure at 10 s, calls before 12 s return here and one at 12 s tries again. Switching
  // off does not clear the wait.
  if (mic_retry_at && now < *mic_retry_at) return;
  mic = open_mic(open_device);
  if (mic) {
    mic_retry_at.reset();
  } else {
    mic_retry_at = now + MIC_RETRY;
  }
}

std::vector<int16_t> Audio::drain_mic(uint32_t to_rate) {
  if (!mic) return {};
  return drain(*mic, to_rate);
}

void Audio::push_voice(std::span<const float> samples, uint32_t from_rate) {
  if (samples.empty() || !stream) return;
  // Resampled before the lock is taken, so the callback waits only for the push.
  const std::vector<float> resampled = resample_linear(samples, from_rate, rate);
  auto lock = lock_or_die(shared->voice_queue_mutex, "voice queue lock");
  shared->voice_queue.push(resampled, voice_limit(rate));
}

size_t Audio::voice_backlog() {
  if (!shared) return 0;
  auto lock = lock_or_die(shared->voice_queue_mutex, "voice queue lock");
  return shared->voice_queue.size();
}

}  // namespace audio
