#include "audio/mic.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "audio/pcm.hpp"

using audio::capture_frames;

TEST(MicCapture, DownmixesEachFrame) {
  struct Case {
    std::vector<float> in;
    uint32_t channels;
    std::vector<float> out;
  } cases[] = {
      {{0.5f, -0.5f, 0.25f, 0.75f}, 2, {0.0f, 0.5f}},
      {{0.1f, -0.2f, 0.3f}, 1, {0.1f, -0.2f, 0.3f}},
      {{0.3f, 0.3f, 0.3f, 0.6f}, 3, {0.3f, 0.2f}},  // a short last frame, divided by 3
  };
  for (const Case& c : cases) {
    std::vector<float> buffer;
    capture_frames(buffer, c.in, c.channels, 48000);
    ASSERT_EQ(buffer.size(), c.out.size()) << c.channels << " channels";
    for (size_t i = 0; i < buffer.size(); ++i) EXPECT_FLOAT_EQ(buffer[i], c.out[i]);
  }
}

TEST(MicCapture, ClearsAnUndrainedBufferPastTwoSeconds) {
  std::vector<float> buffer(200, 1.0f);  // two seconds at 100 Hz: kept
  capture_frames(buffer, std::vector<float>{0.5f}, 1, 100);
  EXPECT_EQ(buffer.size(), 201u);
  capture_frames(buffer, std::vector<float>{0.25f}, 1, 100);
  ASSERT_EQ(buffer.size(), 1u);
  EXPECT_EQ(buffer[0], 0.25f);
}

// The capture drained in pieces of every size, as a frame's drain finds it, adds up to
// the stream one drain of everything gives: no sample lost at a piece's end, so the sent
// voice keeps the microphone's pace.
TEST(MicDrain, PiecesJoinIntoTheWholeStream) {
  struct Case {
    uint32_t mic_rate;
    std::vector<size_t> pieces;  // samples captured between two drains
  } cases[] = {
      {48000, {256, 256, 256, 512, 1, 2, 800, 799, 3, 0, 257}},
      {44100, {441, 440, 1, 735, 736, 2, 0, 512, 1000}},
      {16000, {320, 1, 319, 0, 5}},
  };
  for (const Case& c : cases) {
    audio::Mic mic;
    mic.rate = c.mic_rate;
    mic.buffer = std::make_shared<audio::MicBuffer>();
    std::vector<float> whole;
    std::vector<int16_t> drained;
    for (size_t piece : c.pieces) {
      for (size_t i = 0; i < piece; ++i) {
        const float v = static_cast<float>(whole.size() % 613) / 613.0f - 0.5f;  // no two neighbours alike
        whole.push_back(v);
        mic.buffer->samples.push_back(v);
      }
      const std::vector<int16_t> part = audio::drain(mic, 16000);
      drained.insert(drained.end(), part.begin(), part.end());
    }
    // The stream goes on past the last drain: every sample already given is the whole
    // stream's. Where the rates divide, exactly; elsewhere a position reckoned in integers
    // may round a value the other way.
    const size_t length = whole.size() * 16000 / c.mic_rate;  // what one drain would give
    whole.resize(whole.size() + 64, 0.0f);
    const std::vector<float> expected = audio::resample_linear(whole, c.mic_rate, 16000);
    const bool divides = c.mic_rate % 16000 == 0;
    // The last may wait for the sample after it, or come as soon as its own is there.
    ASSERT_GE(drained.size() + 1, length) << c.mic_rate << " Hz";
    ASSERT_LE(drained.size(), length + 1) << c.mic_rate << " Hz";
    for (size_t i = 0; i < drained.size(); ++i) {
      ASSERT_NEAR(drained[i], audio::to_i16(expected[i]), divides ? 0 : 1) << c.mic_rate << " Hz, sample " << i;
    }
  }
}
