// The engine over a fake audio layer whose callbacks the tests run themselves, and one
// end-to-end run over SDL's disk driver, which plays into a file, so that the whole
// path from a play call to a real device runs without a sound card.
#include "audio/engine.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <numbers>
#include <thread>

#include "fake_device.hpp"
#include "test_files.hpp"

namespace fs = std::filesystem;
using audio::Audio;
using audio_test::FakeLayer;

namespace {

std::string engine_out_path(const std::string& name) {
  fs::create_directories(QV_TEST_OUTPUT_DIR);
  return (fs::path(QV_TEST_OUTPUT_DIR) / name).string();
}

// The voices as the mixer sees them.
std::vector<audio::Voice> voices_of(Audio& audio) {
  std::lock_guard lock(audio.shared->voices_mutex);
  return audio.shared->voices;
}

// The first channel of interleaved frames; the others must hold the same value.
std::vector<float> mono(const std::vector<float>& frames, uint32_t channels) {
  std::vector<float> out;
  for (size_t f = 0; f + channels <= frames.size(); f += channels) {
    for (uint32_t c = 1; c < channels; ++c) EXPECT_EQ(frames[f + c], frames[f]) << "frame " << f / channels;
    out.push_back(frames[f]);
  }
  return out;
}

}  // namespace

TEST(AudioEngine, WithoutADeviceRunsSilentlyAt44100) {
  FakeLayer layer;
  layer.has_output = false;
  layer.has_input = false;
  Audio audio(1.0f, 1.0f, 1.0f, layer.opener());
  EXPECT_FALSE(audio.stream.has_value());
  EXPECT_EQ(audio.rate, 44100u);
  ASSERT_EQ(audio.bank.size(), audio::kSoundCount);
  EXPECT_EQ(audio.bank[audio::sound::DIG]->size(), 7497u);
  audio.play(audio::sound::DING);
  audio.trigger(audio::sound::DIG, 1.0f);
  EXPECT_TRUE(audio.shared->voices.empty());
  const std::vector<float> speech(320, 0.5f);
  audio.push_voice(speech, 16000);
  EXPECT_EQ(audio.voice_backlog(), 0u);
  audio.set_mic(true);
  EXPECT_FALSE(audio.mic.has_value());
  EXPECT_TRUE(audio.drain_mic(16000).empty());
}

TEST(AudioEngine, ThresholdAndClamping) {
  FakeLayer layer;
  Audio audio(1.0f, 1.0f, 1.0f, layer.opener());
  ASSERT_TRUE(audio.stream.has_value());
  EXPECT_EQ(audio.rate, 48000u);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case { float volume; bool starts; float played; } cases[] = {
      {0.0099f, false, 0}, {0.01f, true, 0.01f}, {nan, false, 0},
      {-1.0f, false, 0},   {7.0f, true, 1.0f},   {0.5f, true, 0.5f},
  };
  for (const Case& c : cases) {
    audio.shared->voices.clear();
    audio.trigger(audio::sound::RAIN, c.volume);
    const auto now = voices_of(audio);
    ASSERT_EQ(now.size(), c.starts ? 1u : 0u) << "volume " << c.volume;
    if (c.starts) {
      EXPECT_EQ(now[0].volume, c.played);
      EXPECT_EQ(now[0].samples.data(), audio.bank[21]->data());  // shared, not copied
    }
  }
}

TEST(AudioEngine, PlayOperationsComputeTheirVolume) {
  FakeLayer layer;
  Audio audio(1.0f, 0.8f, 0.5f, layer.opener());
  ASSERT_TRUE(audio.stream.has_value());
  struct Case { const char* what; std::function<void()> play; bool starts; float volume; };
  const Case cases[] = {
      {"play", [&] { audio.play(audio::sound::RAIN); }, true, 0.8f},
      {"play_at 0", [&] { audio.play_at(audio::sound::RAIN, 0.0f); }, true, 0.8f},
      {"play_at 10", [&] { audio.play_at(audio::sound::RAIN, 10.0f); }, true, 0.4f * 0.8f},
      {"play_at 100", [&] { audio.play_at(audio::sound::RAIN, 100.0f); }, false, 0},
      {"play_ambient", [&] { audio.play_ambient(audio::sound::RAIN); }, true, 0.5f * 0.35f},
      {"ambient x 2", [&] { audio.play_ambient_vol(audio::sound::RAIN, 2.0f); }, true, 0.5f * 0.35f},
      {"ambient x 0.5", [&] { audio.play_ambient_vol(audio::sound::RAIN, 0.5f); }, true, 0.5f * (0.5f * 0.35f)},
      {"ambient x -1", [&] { audio.play_ambient_vol(audio::sound::RAIN, -1.0f); }, false, 0},
  };
  for (const Case& c : cases) {
    audio.shared->voices.clear();
    c.play();
    const auto now = voices_of(audio);
    ASSERT_EQ(now.size(), c.starts ? 1u : 0u) << c.what;
    if (c.starts) {
      EXPECT_FLOAT_EQ(now[0].volume, c.volume) << c.what;
    }
  }
  // With the full effect volume the reach ends at about 81.24 blocks.
  audio.effect_volume = 1.0f;
  audio.shared->voices.clear();
  audio.play_at(audio::sound::RAIN, 81.2f);
  audio.play_at(audio::sound::RAIN, 81.3f);
  EXPECT_EQ(voices_of(audio).size(), 1u);
}

TEST(AudioEngine, TheTwentyFifthSoundEvictsTheOldest) {
  FakeLayer layer;
  Audio audio(1.0f, 1.0f, 1.0f, layer.opener());
  ASSERT_TRUE(audio.stream.has_value());
  for (int i = 0; i < 24; ++i) audio.trigger(audio::sound::RAIN, 0.02f + 0.01f * static_cast<float>(i));
  ASSERT_EQ(voices_of(audio).size(), 24u);
  audio.trigger(audio::sound::DING, 1.0f);
  const auto now = voices_of(audio);
  ASSERT_EQ(now.size(), 24u);
  EXPECT_FLOAT_EQ(now.front().volume, 0.03f);  // the first one went
  EXPECT_EQ(now.back().samples.data(), audio.bank[5]->data());
}

TEST(AudioEngine, CallbacksPlayTheSoundThenTheVoiceInEveryChannel) {
  FakeLayer layer;
  layer.channels = 3;
  Audio audio(0.5f, 1.0f, 1.0f, layer.opener());
  ASSERT_TRUE(audio.stream.has_value());
  EXPECT_FALSE(layer.output == nullptr);
  const std::vector<float>& ding = *audio.bank[5];
  audio.play(audio::sound::DING);
  std::vector<float> played = mono(layer.pull(ding.size() + 100), 3);
  for (size_t i = 0; i < ding.size(); ++i) ASSERT_EQ(played[i], ding[i] * 0.5f) << "sample " << i;
  for (size_t i = ding.size(); i < played.size(); ++i) ASSERT_EQ(played[i], 0.0f) << "sample " << i;
  EXPECT_TRUE(voices_of(audio).empty());

  // 0.1 s at 16 kHz comes out as 4,800 frames at 48 kHz, at the voice gain.
  audio.shared->store_voice_gain(0.5f);
  audio.push_voice(std::vector<float>(1600, 0.25f), 16000);
  EXPECT_EQ(audio.voice_backlog(), 4800u);
  played = mono(layer.pull(4000), 3);
  EXPECT_EQ(audio.voice_backlog(), 800u);
  std::vector<float> rest = mono(layer.pull(1000), 3);
  played.insert(played.end(), rest.begin(), rest.end());
  EXPECT_EQ(audio.voice_backlog(), 0u);
  for (size_t f = 0; f < 4800; ++f) ASSERT_EQ(played[f], 0.25f * 0.5f * 0.5f) << "frame " << f;
  for (size_t f = 4800; f < played.size(); ++f) ASSERT_EQ(played[f], 0.0f) << "frame " << f;

  audio.set_master(0.0f);
  audio.play(audio::sound::DING);
  for (float s : layer.pull(200)) ASSERT_EQ(s, 0.0f);
}

TEST(AudioEngine, ToneThroughTheMicrophoneComesOutAt16kHz) {
  FakeLayer layer;
  Audio audio(1.0f, 1.0f, 1.0f, layer.opener());
  audio.set_mic(true);
  ASSERT_TRUE(audio.mic.has_value());
  ASSERT_EQ(audio.mic->rate, 48000u);

  // 0.5 s of a 440 Hz tone at 48 kHz in both channels, 512 frames a callback, drained
  // after every fourth callback as the game's frames would.
  constexpr size_t kToneFrames = 24000;
  std::vector<float> tone(kToneFrames * 2);
  for (size_t f = 0; f < kToneFrames; ++f) {
    const float s = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(f) / 48000.0));
    tone[2 * f] = s;
    tone[2 * f + 1] = s;
  }
  std::vector<int16_t> captured;
  size_t callbacks = 0;
  for (size_t first = 0; first < tone.size(); first += 1024) {
    layer.capture(std::span(tone).subspan(first, std::min<size_t>(1024, tone.size() - first)));
    if (++callbacks % 4 == 0) {
      const std::vector<int16_t> part = audio.drain_mic(16000);
      captured.insert(captured.end(), part.begin(), part.end());
    }
  }
  const std::vector<int16_t> last = audio.drain_mic(16000);
  captured.insert(captured.end(), last.begin(), last.end());
  int peak = 0;
  double energy = 0;
  for (int16_t s : captured) {
    peak = std::max(peak, std::abs(static_cast<int>(s)));
    energy += static_cast<double>(s) * s;
  }
  // 0.5 s at 16 kHz, whatever the drains cut it into.
  EXPECT_EQ(captured.size(), 8000u);
  EXPECT_NEAR(peak, 16383, 100);
  EXPECT_NEAR(std::sqrt(energy / static_cast<double>(captured.size())), 16383 / std::sqrt(2.0), 120.0);
  EXPECT_TRUE(audio.drain_mic(16000).empty());

  // Captured but not drained: switching off drops it, and closes the device.
  layer.capture(std::span(tone).first(1024));
  audio.set_mic(false);
  EXPECT_FALSE(audio.mic.has_value());
  EXPECT_EQ(layer.input, nullptr);
  EXPECT_TRUE(audio.drain_mic(16000).empty());
}

// A missing microphone is asked for again only every two seconds, however often the
// game wants it; once it is there it opens at the next try.
TEST(AudioEngine, AMissingMicrophoneIsRetriedEveryTwoSeconds) {
  FakeLayer layer;
  layer.has_input = false;
  int input_tries = 0;
  audio::OpenDevice counting = [&, open = layer.opener()](bool capture, audio::DeviceCallback callback, void* userdata) {
    if (capture) ++input_tries;
    return open(capture, callback, userdata);
  };
  Audio audio(1.0f, 1.0f, 1.0f, counting);
  auto now = std::chrono::steady_clock::time_point(std::chrono::hours(1));
  audio.clock = [&] { return now; };

  for (int frame = 0; frame < 120; ++frame) audio.set_mic(true);  // two seconds of frames at once
  EXPECT_EQ(input_tries, 1);
  now += std::chrono::milliseconds(1999);
  audio.set_mic(true);
  EXPECT_EQ(input_tries, 1);
  now += std::chrono::milliseconds(1);
  audio.set_mic(true);
  EXPECT_EQ(input_tries, 2);
  EXPECT_FALSE(audio.mic.has_value());

  // Switching off in between does not make the next frame try again.
  audio.set_mic(false);
  audio.set_mic(true);
  EXPECT_EQ(input_tries, 2);

  layer.has_input = true;  // plugged in
  now += std::chrono::seconds(2);
  audio.set_mic(true);
  EXPECT_EQ(input_tries, 3);
  ASSERT_TRUE(audio.mic.has_value());
  audio.set_mic(true);  // open: nothing more to do
  EXPECT_EQ(input_tries, 3);
  // Closed and wanted again: it opens at once.
  audio.set_mic(false);
  audio.set_mic(true);
  EXPECT_EQ(input_tries, 4);
  EXPECT_TRUE(audio.mic.has_value());
}

// Every call on a moved-from engine is silent and safe, and the engine it moved into
// plays on the same device.
TEST(AudioEngine, AMovedFromEngineDoesNothing) {
  FakeLayer layer;
  Audio from(1.0f, 1.0f, 1.0f, layer.opener());
  from.set_mic(true);
  Audio to(std::move(from));
  ASSERT_EQ(layer.opened, 2);
  ASSERT_TRUE(to.stream.has_value());
  ASSERT_TRUE(to.mic.has_value());

  auto use = [&](Audio& moved) {
    moved.trigger(audio::sound::DING, 1.0f);
    moved.play(audio::sound::DING);
    moved.play_at(audio::sound::DING, 1.0f);
    moved.play_ambient(audio::sound::DING);
    moved.play_ambient_vol(audio::sound::DING, 1.0f);
    moved.set_master(0.5f);
    moved.push_voice(std::vector<float>(160, 0.5f), 16000);
    EXPECT_EQ(moved.voice_backlog(), 0u);
    moved.set_mic(true);
    EXPECT_FALSE(moved.mic.has_value());
    EXPECT_TRUE(moved.drain_mic(16000).empty());
    moved.set_mic(false);
    EXPECT_FALSE(moved.stream.has_value());
  };
  use(from);
  EXPECT_EQ(layer.opened, 2);
  for (float s : layer.pull(100)) ASSERT_EQ(s, 0.0f);  // nothing reached the device

  to.play(audio::sound::DING);
  EXPECT_EQ(mono(layer.pull(2), 2)[1], (*to.bank[5])[1]);

  // Moved again by assignment: the old target is silent too, and the new one owns the devices.
  FakeLayer other_layer;
  Audio assigned(1.0f, 1.0f, 1.0f, other_layer.opener());
  assigned = std::move(to);
  EXPECT_EQ(other_layer.output, nullptr);  // its own device closed first
  use(to);
  use(from);
  EXPECT_EQ(layer.opened, 2);
  assigned.shared->voices.clear();
  assigned.play(audio::sound::DING);
  EXPECT_EQ(mono(layer.pull(2), 2)[1], (*assigned.bank[5])[1]);
}

// End to end over SDL's disk driver: a played sound and voice audio reach the file, in
// every channel. The driver runs on its own clock, so this one test waits for it.
namespace {

void use_disk_driver(const std::string& output, const std::string& input) {
  test_files::set_env("SDL_AUDIODRIVER", "disk");
  test_files::set_env("SDL_DISKAUDIOFILE", output);
  test_files::set_env("SDL_DISKAUDIOFILEIN", input);
  test_files::unset_env("SDL_DISKAUDIODELAY");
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

}  // namespace

TEST(AudioDevice, TriggeredSoundAndVoiceReachEveryChannel) {
  const std::string output = engine_out_path("e2e-out.raw");
  fs::remove(output);
  use_disk_driver(output, engine_out_path("e2e-unused-in.raw"));
  std::vector<float> ding;
  uint32_t channels = 0;
  {
    Audio audio(1.0f, 1.0f, 1.0f);
    ASSERT_TRUE(audio.stream.has_value());
    channels = audio.stream->context->channels;
    ding = *audio.bank[5];
    audio.play(audio::sound::DING);
    ASSERT_TRUE(wait_for([&] { return voices_of(audio).empty(); }, std::chrono::seconds(5)));
    const std::vector<float> speech(1600, 0.25f);  // 0.1 s at 16 kHz
    audio.push_voice(speech, 16000);
    EXPECT_GT(audio.voice_backlog(), 0u);
    ASSERT_TRUE(wait_for([&] { return audio.voice_backlog() == 0; }, std::chrono::seconds(5)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the last buffer's write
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

  // The disk driver's input opens as the microphone at the device's rate.
  const std::string input = engine_out_path("e2e-mic-in.raw");
  std::ofstream(input, std::ios::binary).write(std::string(4096, '\0').data(), 4096);
  use_disk_driver(engine_out_path("e2e-mic-out.raw"), input);
  Audio audio(1.0f, 1.0f, 1.0f);
  audio.set_mic(true);
  ASSERT_TRUE(audio.mic.has_value());
  EXPECT_EQ(audio.mic->rate, 48000u);
}
