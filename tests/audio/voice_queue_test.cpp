#include "audio/voice_queue.hpp"

#include <gtest/gtest.h>

using audio::VoiceQueue;

namespace {
std::vector<float> numbered(size_t from, size_t n) {
  std::vector<float> samples(n);
  for (size_t i = 0; i < n; ++i) samples[i] = static_cast<float>(from + i);
  return samples;
}
std::vector<float> drain(VoiceQueue& queue) {
  std::vector<float> out;
  float sample;
  while (queue.pop_front(sample)) out.push_back(sample);
  return out;
}
}  // namespace

// 1.9 s queued at 48 kHz plus 0.2 s of 16 kHz audio brought to 48 kHz: the 4,800
// oldest samples go so that two seconds remain.
TEST(VoiceQueue, TrimsTheOldestToTwoSeconds) {
  VoiceQueue queue;
  queue.reserve(96000);
  queue.push(numbered(0, 91200), 96000);
  ASSERT_EQ(queue.size(), 91200u);
  queue.push(numbered(91200, 9600), 96000);
  ASSERT_EQ(queue.size(), 96000u);
  const std::vector<float> out = drain(queue);
  EXPECT_EQ(out.front(), 4800.0f);
  EXPECT_EQ(out.back(), 100799.0f);
  for (size_t i = 1; i < out.size(); ++i) ASSERT_EQ(out[i], out[i - 1] + 1.0f);
}

TEST(VoiceQueue, APushLongerThanTheLimitIsKeptWhole) {
  VoiceQueue queue;
  queue.reserve(10);
  queue.push(numbered(0, 4), 10);
  queue.push(numbered(100, 15), 10);
  EXPECT_EQ(queue.size(), 15u);
  const std::vector<float> out = drain(queue);
  EXPECT_EQ(out.front(), 100.0f);
  EXPECT_EQ(out.back(), 114.0f);
}

// Pops and pushes that wrap around the ring keep the order.
TEST(VoiceQueue, KeepsOrderAcrossTheRingsEnd) {
  VoiceQueue queue;
  queue.reserve(8);
  std::vector<float> expected;
  size_t next = 0;
  for (int round = 0; round < 20; ++round) {
    queue.push(numbered(next, 5), 8);
    next += 5;
    float sample;
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(queue.pop_front(sample));
      expected.push_back(sample);
    }
  }
  for (float sample : drain(queue)) expected.push_back(sample);
  for (size_t i = 1; i < expected.size(); ++i) ASSERT_LT(expected[i - 1], expected[i]);
  EXPECT_EQ(expected.back(), static_cast<float>(next - 1));
  EXPECT_EQ(queue.ring.size(), 8u);  // never grew past its room
}
