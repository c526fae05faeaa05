#include "audio/mic.hpp"

#include <gtest/gtest.h>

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
