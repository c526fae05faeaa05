// The voice path from a guest's microphone to the host's speaker on a simulated clock:
// the real sound engines (a microphone on one, a speaker on the other, their devices run
// by the clock in buffers of the size under test, the speaker at the rate under test),
// the real voice links over loopback UDP, and the frame's voice step as the App does it
// (drain and send, receive, top up the queue), both games at 60 frames a second. The microphone hears ten short tones, then a
// minute of unbroken tone. Counters: the median and worst delay from a tone's first
// sample at the microphone to its first sample out of the speaker, and the gaps (5 ms of
// speaker without the tone) inside the minute. No wall clock is involved: the figures
// are the code's own, on any machine. The real two-process delay is bench/voice_delay.sh.
// Run: ./scripts/netns.sh build/plain/qv_benchmarks --benchmark_filter=VoicePath
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "audio/engine.hpp"
#include "main/voice_glue.hpp"
#include "net/voice.hpp"

namespace {

constexpr int64_t kRate = 48000;            // both devices
constexpr int64_t kFramePeriod = 800;       // 60 frames a second, in device samples
constexpr int64_t kToneLength = kRate * 2 / 5;
constexpr int64_t kToneEvery = kRate * 2;
constexpr int kShortTones = 10;
constexpr int64_t kSpeech = kRate * 60;
constexpr int64_t kFirstTone = kRate * 2;  // after the queues have settled
constexpr float kHeard = 0.1f;             // the tone goes in at 0.5
constexpr int64_t kGapBlock = kRate / 200;

// A device the simulation runs: its callback is called by the clock.
struct SimDevice : audio::Device {
  audio::DeviceCallback callback = nullptr;
  void* userdata = nullptr;
  void start() override {}
};

struct SimLayer {
  SimDevice* device = nullptr;
  audio::OpenDevice opener(bool wants_capture) {
    return [this, wants_capture](bool capture, audio::DeviceCallback callback,
                                 void* userdata) -> std::unique_ptr<audio::Device> {
      if (capture != wants_capture) return nullptr;
      auto d = std::make_unique<SimDevice>();
      d->rate = static_cast<uint32_t>(kRate);
      d->channels = 2;
      d->callback = callback;
      d->userdata = userdata;
      device = d.get();
      return d;
    };
  }
  void run(std::vector<float>& interleaved) {
    device->callback(device->userdata, reinterpret_cast<uint8_t*>(interleaved.data()),
                     static_cast<int>(interleaved.size() * sizeof(float)));
  }
};

// The microphone's input: tone or silence at each sample.
float mic_sample(int64_t t) {
  int64_t start = -1;
  if (t >= kFirstTone) {
    const int64_t k = (t - kFirstTone) / kToneEvery;
    if (k < kShortTones) {
      // Each tone at another place in the frame, packet and buffer cycles.
      const int64_t s = kFirstTone + k * kToneEvery + k * 1237;
      if (t >= s && t < s + kToneLength) start = s;
    } else {
      const int64_t s = kFirstTone + kShortTones * kToneEvery;
      if (t >= s && t < s + kSpeech) start = s;
    }
  }
  if (start < 0) return 0.0f;
  return 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * static_cast<double>(t - start) / kRate));
}

int64_t tone_start(int k) {
  return k < kShortTones ? kFirstTone + k * kToneEvery + k * 1237 : kFirstTone + kShortTones * kToneEvery;
}

void BM_VoicePath(benchmark::State& state) {
  const int64_t buffer = state.range(0);
  const int64_t speaker_hz = state.range(1);
  int64_t now = 0;
  const net::clock::Clock clock = [&now] {
    return net::clock::Instant(std::chrono::nanoseconds(now * 1'000'000'000 / kRate));
  };
  std::vector<double> delays;
  int gaps = 0;
  for (auto _ : state) {
    SimLayer mic_layer, speaker_layer;
    audio::Audio guest_audio(1.0f, 1.0f, 1.0f, mic_layer.opener(true));
    audio::Audio host_audio(1.0f, 1.0f, 1.0f, speaker_layer.opener(false));
    guest_audio.set_mic(true);
    if (!guest_audio.mic || !host_audio.stream) {
      state.SkipWithError("the simulated devices did not open");
      return;
    }
    constexpr uint16_t kGamePort = 47610;
    std::optional<net::voice::VoiceLink> host = net::voice::VoiceLink::open_host(kGamePort, clock);
    std::optional<net::voice::VoiceLink> guest =
        net::voice::VoiceLink::open_guest(net::socket::Address::loopback_v4(kGamePort), kGamePort, 1, clock);
    if (!host || !guest) {
      state.SkipWithError("no loopback UDP here (run it in scripts/netns.sh)");
      return;
    }
    const net::voice::JoinedGuest joined[] = {{1, net::socket::Address::loopback_v4(0)}};
    std::vector<float> mic_buffer(static_cast<size_t>(buffer) * 2), speaker_buffer(static_cast<size_t>(buffer) * 2);
    const int64_t end = tone_start(kShortTones) + kSpeech + kRate;
    int64_t speaker_calls = 0;
    std::vector<float> heard;  // the speaker's left channel, sample by sample
    heard.reserve(static_cast<size_t>(end));
    for (now = 0; now < end; ++now) {
      // The microphone hands over a buffer once it is full; the speaker takes one a
      // buffer ahead of playing it. Their cycles are offset from each other and from the
      // frames, as unrelated clocks are.
      if (now % buffer == buffer - 1) {
        for (int64_t i = 0; i < buffer; ++i) {
          const float s = mic_sample(now - buffer + 1 + i);
          mic_buffer[static_cast<size_t>(2 * i)] = s;
          mic_buffer[static_cast<size_t>(2 * i + 1)] = s;
        }
        mic_layer.run(mic_buffer);
      }
      if (now * speaker_hz >= (speaker_calls * buffer + buffer / 3) * kRate) {
        ++speaker_calls;
        speaker_layer.run(speaker_buffer);
        for (int64_t i = 0; i < buffer; ++i) heard.push_back(speaker_buffer[static_cast<size_t>(2 * i)]);
      }
      // The guest's voice step, then the host's a third of a frame later.
      if (now % kFramePeriod == 100) {
        guest->tick();
        guest->push_mic(guest_audio.drain_mic(net::voice::SAMPLE_RATE));
      }
      if (now % kFramePeriod == 100 + kFramePeriod / 3) {
        host->tick(joined);
        const size_t n = app::voice_top_up(host_audio.rate, host_audio.voice_backlog());
        if (n > 0) host_audio.push_voice(host->pull_playback(n), net::voice::SAMPLE_RATE);
      }
    }
    // Heard sample i was played a buffer after its callback (the device plays one buffer
    // while the next is filled), plus its place in the buffer, on the speaker's own clock,
    // which may run off the microphone's.
    const int64_t first_played = buffer / 3 + buffer;
    auto played_at = [&](int64_t i) { return (i + first_played) * kRate / speaker_hz; };
    auto onset_after = [&](int64_t from) -> int64_t {
      const int64_t first = std::max<int64_t>(from * speaker_hz / kRate - first_played, 0);
      for (size_t i = static_cast<size_t>(first); i < heard.size(); ++i) {
        if (std::abs(heard[i]) > kHeard) return played_at(static_cast<int64_t>(i));
      }
      return -1;
    };
    delays.clear();
    for (int k = 0; k < kShortTones; ++k) {
      const int64_t onset = onset_after(tone_start(k));
      delays.push_back(onset < 0 ? 1e9 : 1000.0 * static_cast<double>(onset - tone_start(k)) / kRate);
    }
    const int64_t speech_onset = onset_after(tone_start(kShortTones));
    gaps = 0;
    bool quiet_before = false;
    // The speech's blocks in the speaker's samples.
    const int64_t speech_first = speech_onset * speaker_hz / kRate - first_played;
    const int64_t speech_blocks = (kSpeech - kRate / 10) * speaker_hz / kRate;
    for (int64_t b = speech_first; speech_onset >= 0 && b + kGapBlock < speech_first + speech_blocks;
         b += kGapBlock) {
      float loudest = 0.0f;
      for (int64_t i = b; i < b + kGapBlock && i < static_cast<int64_t>(heard.size()); ++i) {
        loudest = std::max(loudest, std::abs(heard[static_cast<size_t>(i)]));
      }
      const bool quiet = loudest <= kHeard;
      if (quiet && !quiet_before) ++gaps;
      quiet_before = quiet;
    }
    if (speech_onset < 0) gaps = -1;
  }
  std::sort(delays.begin(), delays.end());
  state.counters["median_ms"] = (delays[(delays.size() - 1) / 2] + delays[delays.size() / 2]) / 2;
  state.counters["max_ms"] = delays.back();
  state.counters["min_ms"] = delays.front();
  state.counters["gaps_in_60s"] = gaps;
}
// Both devices at 48 kHz, then the host's speaker at the rate SDL's disk driver kept on a
// busy machine (it sleeps whole milliseconds per buffer): the jitter buffer then fills by
// the difference up to its cut, as in the two-process bench before its devices were paced.
BENCHMARK(BM_VoicePath)
    ->ArgNames({"device_buffer", "speaker_hz"})
    ->Args({512, 48000})
    ->Args({256, 48000})
    ->Args({256, 46749})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
