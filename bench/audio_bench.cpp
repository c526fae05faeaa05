#include <benchmark/benchmark.h>

#include "audio/bank.hpp"
#include "audio/mixer.hpp"

// The bank is built once before the first frame; it must not hold up start-up.
static void BM_BuildBank48k(benchmark::State& state) {
  for (auto _ : state) {
    audio::Bank bank = audio::build_bank(48000);
    benchmark::DoNotOptimize(bank.data());
  }
}
BENCHMARK(BM_BuildBank48k)->Unit(benchmark::kMillisecond);

// One output callback at its fullest: 512 stereo frames, 24 voices and queued voice chat.
static void BM_Mix512Stereo24Voices(benchmark::State& state) {
  const audio::Bank bank = audio::build_bank(48000);
  std::vector<audio::Voice> voices;
  voices.reserve(audio::kMaxVoices);
  audio::VoiceQueue queue;
  queue.reserve(96000);
  const std::vector<float> speech(96000, 0.1f);
  std::vector<float> out(512 * 2);
  // Restarting the voices is timed too (a few pushes), which only makes the figure an
  // upper bound; pausing the timer would cost more than that.
  for (auto _ : state) {
    voices.clear();
    for (size_t i = 0; i < audio::kMaxVoices; ++i) {
      audio::start_voice(voices, *bank[21 + i % 4], 0.5f);  // long sounds: none ends
    }
    if (queue.size() < 512) queue.push(speech, 96000);
    audio::mix(out, 2, voices, queue, 0.8f, 1.0f);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Mix512Stereo24Voices)->Unit(benchmark::kMicrosecond);
