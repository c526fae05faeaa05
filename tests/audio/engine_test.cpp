// The engine over SDL's disk audio driver, which plays into a file and records from
// one, so that the whole path from a play call to the device runs without a sound card.
#include "audio/engine.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

namespace fs = std::filesystem;
using audio::Audio;

namespace {

std::string out_path(const std::string& name) {
  fs::create_directories(QV_TEST_OUTPUT_DIR);
  return (fs::path(QV_TEST_OUTPUT_DIR) / name).string();
}

// SDL reads these when the audio subsystem starts, which each engine does for itself.
void use_disk_driver(const std::string& output, const std::string& input, const char* delay_ms) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
  setenv("SDL_DISKAUDIOFILEIN", input.c_str(), 1);
  if (delay_ms != nullptr) {
    setenv("SDL_DISKAUDIODELAY", delay_ms, 1);
  } else {
    unsetenv("SDL_DISKAUDIODELAY");
  }
}

std::vector<float> read_floats(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

template <class Done>
bool wait_for(Done done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The voices as the mixer sees them; each test starts from an empty list.
struct Voices {
  Audio& audio;
  void clear() {
    std::lock_guard lock(audio.shared->voices_mutex);
    audio.shared->voices.clear();
  }
  std::vector<audio::Voice> now() {
    std::lock_guard lock(audio.shared->voices_mutex);
    return audio.shared->voices;
  }
};

}  // namespace

TEST(AudioEngine, WithoutADeviceRunsSilentlyAt44100) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  Audio audio(1.0f, 1.0f, 1.0f);
  EXPECT_FALSE(audio.stream.has_value());
  EXPECT_EQ(audio.rate, 44100u);
  ASSERT_EQ(audio.bank.size(), audio::kSoundCount);
  EXPECT_EQ(audio.bank[0]->size(), 7497u);
  audio.play(5);
  audio.trigger(0, 1.0f);
  EXPECT_TRUE(audio.shared->voices.empty());
  const std::vector<float> speech(320, 0.5f);
  audio.push_voice(speech, 16000);
  EXPECT_EQ(audio.voice_backlog(), 0u);
  audio.set_mic(true);
  EXPECT_FALSE(audio.mic.has_value());
  EXPECT_TRUE(audio.drain_mic(16000).empty());
}

// A long callback delay keeps the rain playing for many seconds, so the voice list can
// be read between the callbacks without racing the end of a sound.
struct AudioVolumes : ::testing::Test {
  void SetUp() override {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    use_disk_driver(out_path(test + "-out.raw"), out_path(test + "-in.raw"), "200");
  }
};

TEST_F(AudioVolumes, ThresholdAndClamping) {
  Audio audio(1.0f, 1.0f, 1.0f);
  ASSERT_TRUE(audio.stream.has_value());
  EXPECT_EQ(audio.rate, 48000u);
  Voices voices{audio};
  voices.clear();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case { float volume; bool starts; float played; } cases[] = {
      {0.0099f, false, 0}, {0.01f, true, 0.01f}, {nan, false, 0},
      {-1.0f, false, 0},   {7.0f, true, 1.0f},   {0.5f, true, 0.5f},
  };
  for (const Case& c : cases) {
    voices.clear();
    audio.trigger(21, c.volume);
    const auto now = voices.now();
    ASSERT_EQ(now.size(), c.starts ? 1u : 0u) << "volume " << c.volume;
    if (c.starts) {
      EXPECT_EQ(now[0].volume, c.played);
      EXPECT_EQ(now[0].samples.data(), audio.bank[21]->data());  // shared, not copied
    }
  }
}

TEST_F(AudioVolumes, PlayOperationsComputeTheirVolume) {
  Audio audio(1.0f, 0.8f, 0.5f);
  ASSERT_TRUE(audio.stream.has_value());
  Voices voices{audio};
  struct Case { const char* what; std::function<void()> play; bool starts; float volume; };
  const Case cases[] = {
      {"play", [&] { audio.play(21); }, true, 0.8f},
      {"play_at 0", [&] { audio.play_at(21, 0.0f); }, true, 0.8f},
      {"play_at 10", [&] { audio.play_at(21, 10.0f); }, true, 0.4f * 0.8f},
      {"play_at 100", [&] { audio.play_at(21, 100.0f); }, false, 0},
      {"play_ambient", [&] { audio.play_ambient(21); }, true, 0.5f * 0.35f},
      {"ambient x 2", [&] { audio.play_ambient_vol(21, 2.0f); }, true, 0.5f * 0.35f},
      {"ambient x 0.5", [&] { audio.play_ambient_vol(21, 0.5f); }, true, 0.5f * (0.5f * 0.35f)},
      {"ambient x -1", [&] { audio.play_ambient_vol(21, -1.0f); }, false, 0},
  };
  for (const Case& c : cases) {
    voices.clear();
    c.play();
    const auto now = voices.now();
    ASSERT_EQ(now.size(), c.starts ? 1u : 0u) << c.what;
    if (c.starts) {
      EXPECT_FLOAT_EQ(now[0].volume, c.volume) << c.what;
    }
  }
  // With the full effect volume the reach ends at about 81.24 blocks.
  audio.effect_volume = 1.0f;
  voices.clear();
  audio.play_at(21, 81.2f);
  audio.play_at(21, 81.3f);
  EXPECT_EQ(voices.now().size(), 1u);
}

TEST_F(AudioVolumes, TheTwentyFifthSoundEvictsTheOldest) {
  Audio audio(1.0f, 1.0f, 1.0f);
  ASSERT_TRUE(audio.stream.has_value());
  Voices voices{audio};
  voices.clear();
  for (int i = 0; i < 24; ++i) audio.trigger(21, 0.02f + 0.01f * static_cast<float>(i));
  ASSERT_EQ(voices.now().size(), 24u);
  audio.trigger(5, 1.0f);
  const auto now = voices.now();
  ASSERT_EQ(now.size(), 24u);
  EXPECT_FLOAT_EQ(now.front().volume, 0.03f);  // the first one went
  EXPECT_EQ(now.back().samples.data(), audio.bank[5]->data());
}

TEST(AudioDevice, TriggeredSoundAndVoiceReachEveryChannel) {
  const std::string output = out_path("e2e-out.raw");
  fs::remove(output);
  use_disk_driver(output, out_path("e2e-unused-in.raw"), nullptr);
  std::vector<float> ding;
  uint32_t channels = 0;
  {
    Audio audio(1.0f, 1.0f, 1.0f);
    ASSERT_TRUE(audio.stream.has_value());
    channels = audio.stream->context->channels;
    ding = *audio.bank[5];
    audio.play(5);
    Voices voices{audio};
    ASSERT_TRUE(wait_for([&] { return voices.now().empty(); }, std::chrono::seconds(5)));
    const std::vector<float> speech(1600, 0.25f);  // 0.1 s at 16 kHz
    audio.push_voice(speech, 16000);
    EXPECT_GT(audio.voice_backlog(), 0u);
    ASSERT_TRUE(wait_for([&] { return audio.voice_backlog() == 0; }, std::chrono::seconds(5)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(channels, 2u);
  const std::vector<float> out = read_floats(output);
  const size_t frames = out.size() / channels;

  // The ding starts on a zero crossing; its second sample is the first that sounds.
  size_t first = 0;
  while (first < frames && out[first * channels] == 0.0f) ++first;
  ASSERT_GT(first, 0u);
  ASSERT_LT(first + ding.size(), frames);
  const size_t start = first - 1;
  for (size_t i = 0; i < ding.size(); ++i) {
    for (uint32_t c = 0; c < channels; ++c) {
      ASSERT_EQ(out[(start + i) * channels + c], ding[i]) << "sample " << i << " channel " << c;
    }
  }

  // The voice audio follows, resampled to 48 kHz: 4,800 frames at 0.25 in every channel.
  size_t voice = start + ding.size();
  while (voice < frames && out[voice * channels] == 0.0f) ++voice;
  ASSERT_LE(voice + 4800, frames);
  for (size_t f = voice; f < voice + 4800; ++f) {
    for (uint32_t c = 0; c < channels; ++c) ASSERT_EQ(out[f * channels + c], 0.25f) << "frame " << f;
  }
  EXPECT_EQ(out[(voice + 4800) * channels], 0.0f);
}

TEST(AudioDevice, ToneThroughTheMicrophoneComesOutAt16kHz) {
  const std::string input = out_path("e2e-mic-in.raw");
  constexpr size_t kToneFrames = 24000;  // 0.5 s at 48 kHz, stereo
  {
    std::vector<float> tone(kToneFrames * 2);
    for (size_t f = 0; f < kToneFrames; ++f) {
      const float s = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * static_cast<double>(f) / 48000.0));
      tone[2 * f] = s;
      tone[2 * f + 1] = s;
    }
    std::ofstream(input, std::ios::binary)
        .write(reinterpret_cast<const char*>(tone.data()), static_cast<std::streamsize>(tone.size() * sizeof(float)));
  }
  use_disk_driver(out_path("e2e-mic-out.raw"), input, nullptr);
  Audio audio(1.0f, 1.0f, 1.0f);
  audio.set_mic(true);
  ASSERT_TRUE(audio.mic.has_value());
  ASSERT_EQ(audio.mic->rate, 48000u);

  std::vector<int16_t> captured;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
  while (std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::vector<int16_t> part = audio.drain_mic(16000);
    captured.insert(captured.end(), part.begin(), part.end());
  }
  size_t sounding = 0;
  int peak = 0;
  double energy = 0;
  for (int16_t s : captured) {
    if (s != 0) ++sounding;
    peak = std::max(peak, std::abs(static_cast<int>(s)));
    energy += static_cast<double>(s) * s;
  }
  // 0.5 s at 16 kHz; each drain may round a fraction of a sample away.
  EXPECT_NEAR(static_cast<double>(sounding), 8000.0, 80.0);
  EXPECT_NEAR(peak, 16383, 100);
  EXPECT_NEAR(std::sqrt(energy / static_cast<double>(sounding)), 16383 / std::sqrt(2.0), 120.0);

  // Captured but not drained: switching off drops it.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  audio.set_mic(false);
  EXPECT_FALSE(audio.mic.has_value());
  EXPECT_TRUE(audio.drain_mic(16000).empty());
}
