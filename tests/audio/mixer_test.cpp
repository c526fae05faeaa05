/*
 * Checks the mixer by rendering short buffers and comparing single samples. Each fixture test
 * starts voices, pushes speech into the queue or does both, then renders through run(), which
 * hands them to mix(). Voices keep their position between renders, so a second run() carries the
 * sounds on, and a test that wants a fresh start within its body clears them first.
 */
#include "audio/mixer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using audio::mix;
using audio::Voice;
using audio::VoiceQueue;

namespace {

struct MixerFixture : ::testing::Test {
  std::vector<Voice> voices;
  VoiceQueue queue;
  void SetUp() override {
    // Reserved before any voice starts: the eviction test expects the capacity to be kMaxVoices
    // still after a 25th start.
    voices.reserve(audio::kMaxVoices);
    queue.reserve(64);
  }
  std::vector<float> run(size_t len, uint32_t channels, float master = 1.0f) {
    // -9 lies outside the clipped range of -1 to 1, so a sample that mix() left unwritten fails
    // the comparisons.
    std::vector<float> out(len, -9.0f);
    mix(out, channels, voices, queue, master, 1.0f);
    return out;
  }
};

// A voice points at the caller's samples instead of copying them, as the data() comparisons below
// show, so sample vectors must outlive the voices started from them.
const std::vector<float> kHalf(8, 0.5f);
const std::vector<float> kLoud(8, 0.8f);
const std::vector<float> kShort{0.1f, 0.2f, 0.3f};
const std::vector<float> kFullDown(8, -1.0f);
const std::vector<float> kNearDown(4, -0.9f);

}  // namespace

TEST_F(MixerFixture, SumsUnscaledAndClips) {
  audio::start_voice(voices, kLoud, 1.0f);
  audio::start_voice(voices, kLoud, 1.0f);
  audio::start_voice(voices, kHalf, 0.2f);
  std::vector<float> out = run(4, 1);
  for (float sample : out) EXPECT_EQ(sample, 1.0f);  // 1.7 clipped, not scaled down

  voices.clear();
  audio::start_voice(voices, kHalf, 0.6f);
  audio::start_voice(voices, kFullDown, 0.5f);
  out = run(2, 1, 0.5f);
  // Volumes apply per voice and master to the sum: 0.5 * 0.6 - 1.0 * 0.5 = -0.2, halved to -0.1.
  EXPECT_FLOAT_EQ(out[0], (0.3f - 0.5f) * 0.5f);

  voices.clear();
  audio::start_voice(voices, kNearDown, 1.0f);
  audio::start_voice(voices, kNearDown, 1.0f);
  EXPECT_EQ(run(1, 1)[0], -1.0f);
}

TEST_F(MixerFixture, CopiesEachFrameIntoEveryChannel) {
  // The last two lengths end in a partial frame, which must be filled too: with 7 samples in 2
  // channels, sample 6 is frame 3, past the sound's end, so 0; with 8 in 6 channels, samples 6 and
  // 7 are frame 1, so 0.2.
  struct Case { size_t len; uint32_t channels; } cases[] = {{3, 1}, {6, 2}, {18, 6}, {7, 2}, {8, 6}};
  for (const Case& c : cases) {
    voices.clear();
    audio::start_voice(voices, kShort, 1.0f);
    const std::vector<float> out = run(c.len, c.channels);
    for (size_t i = 0; i < out.size(); ++i) {
      const size_t frame = i / c.channels;
      const float expected = frame < kShort.size() ? kShort[frame] : 0.0f;
      EXPECT_EQ(out[i], expected) << c.channels << " channels, sample " << i;
    }
  }
}

TEST_F(MixerFixture, VoicesPlayEachSampleOnceAndLeaveAfterTheirBuffer) {
  audio::start_voice(voices, kShort, 1.0f);
  audio::start_voice(voices, kHalf, 1.0f);
  std::vector<float> out = run(2, 1);
  EXPECT_FLOAT_EQ(out[0], 0.6f);
  EXPECT_FLOAT_EQ(out[1], 0.7f);
  ASSERT_EQ(voices.size(), 2u);
  out = run(2, 1);
  EXPECT_FLOAT_EQ(out[0], 0.8f);  // the short sound's last sample
  EXPECT_FLOAT_EQ(out[1], 0.5f);
  ASSERT_EQ(voices.size(), 1u);  // ended within this buffer
  EXPECT_EQ(voices[0].samples.data(), kHalf.data());
  // Two renders of 2 frames each moved it on by 4 of its 8 samples.
  EXPECT_EQ(voices[0].pos, 4u);
}

TEST_F(MixerFixture, TheTwentyFifthVoiceEvictsTheOldest) {
  std::vector<std::vector<float>> sounds(25, std::vector<float>(4, 0.0f));
  for (size_t i = 0; i < 24; ++i) audio::start_voice(voices, sounds[i], 0.5f);
  ASSERT_EQ(voices.size(), 24u);
  audio::start_voice(voices, sounds[24], 0.5f);
  ASSERT_EQ(voices.size(), 24u);
  // Each sound is a vector of its own, so its address tells which voice is which: sounds[0] has
  // gone and the rest keep their starting order, oldest first.
  EXPECT_EQ(voices.front().samples.data(), sounds[1].data());
  EXPECT_EQ(voices.back().samples.data(), sounds[24].data());
  EXPECT_EQ(voices.capacity(), audio::kMaxVoices);
}

TEST_F(MixerFixture, VoiceQueueGivesOneSamplePerFrame) {
  const std::vector<float> speech{0.25f, -0.25f, 0.5f};
  queue.push(speech, 64);
  audio::start_voice(voices, kHalf, 1.0f);
  const std::vector<float> out = run(8, 2, 0.5f);  // 4 frames
  // Speech and voice are added, then halved by master: (0.25 + 0.5) * 0.5 = 0.375. The queue holds
  // three samples, so the fourth frame has the voice alone: 0.5 * 0.5 = 0.25.
  const float expected[] = {0.375f, 0.125f, 0.5f, 0.25f};
  for (size_t f = 0; f < 4; ++f) {
    EXPECT_FLOAT_EQ(out[2 * f], expected[f]) << "frame " << f;
    EXPECT_EQ(out[2 * f + 1], out[2 * f]);
  }
  EXPECT_TRUE(queue.empty());
}

TEST_F(MixerFixture, BadVolumesNeverReachTheDevice) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> speech{nan, 0.5f};
  queue.push(speech, 64);
  audio::start_voice(voices, kHalf, 1.0f);
  std::vector<float> out = run(2, 1, nan);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[1], 0.0f);  // master NaN counts as 0
  queue.push(speech, 64);
  out = run(2, 1, 3.0f);  // master above 1 counts as 1
  EXPECT_EQ(out[0], 0.0f);  // a NaN sum is silenced
  EXPECT_EQ(out[1], 1.0f);
}

// The sign of a distance does not matter: 10 and -10 both give 0.4. An infinite or NaN distance
// must give 0, so that no NaN gain reaches a voice.
TEST(Volume, DistanceAndClamping) {
  struct Case { float distance; float gain; } cases[] = {
      {0.0f, 1.0f}, {10.0f, 0.4f}, {-10.0f, 0.4f},
      {std::numeric_limits<float>::infinity(), 0.0f},
      {std::numeric_limits<float>::quiet_NaN(), 0.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(audio::distance_gain(c.distance), c.gain) << c.distance;
  // About 81.24 blocks is where a full-volume sound drops under the threshold.
  EXPECT_GE(audio::distance_gain(81.2f), audio::kMinVolume);
  EXPECT_LT(audio::distance_gain(81.3f), audio::kMinVolume);

  EXPECT_EQ(audio::clamp_volume(std::numeric_limits<float>::quiet_NaN()), 0.0f);
  EXPECT_EQ(audio::clamp_volume(-0.5f), 0.0f);
  EXPECT_EQ(audio::clamp_volume(4.0f), 1.0f);
  EXPECT_EQ(audio::clamp_volume(0.3f), 0.3f);
}
