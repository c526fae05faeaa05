#include "net/adpcm.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

using net::adpcm::State;
namespace adpcm = net::adpcm;

TEST(Adpcm, StandardArithmeticStepByStep) {
  // Worked by hand from the standard tables: each code, the predictor it leaves and the
  // index it moves to.
  struct Case {
    State before;
    int16_t sample;
    uint8_t code;
    int32_t predictor, index;
  } cases[] = {
      {{0, 0}, 0, 0x0, 0, 0},               // silence stays silence at the smallest step
      {{0, 0}, 1000, 0x7, 11, 8},           // 7 + 3 + 1 + 0
      {{11, 8}, 1000, 0x7, 41, 16},         // step 16: 16 + 8 + 4 + 2
      {{41, 16}, 1000, 0x7, 104, 24},       // step 34: 34 + 17 + 8 + 4
      {{104, 24}, 50, 0xB, 41, 23},         // step 73, downwards: 9 + 36 + 18
      {{-32760, 88}, -32768, 0x8, -32768, 87},     // limited at the bottom
      {{32000, 88}, 32767, 0x0, 32767, 87},        // and at the top
      {{0, 88}, -32768, 0xC, -32768, 88},          // the index stays at 88
  };
  for (const Case& c : cases) {
    State encoder = c.before;
    EXPECT_EQ(adpcm::encode_sample(encoder, c.sample), c.code) << "sample " << c.sample;
    EXPECT_EQ(encoder.predictor, c.predictor) << "sample " << c.sample;
    EXPECT_EQ(encoder.index, c.index) << "sample " << c.sample;
    State decoder = c.before;
    EXPECT_EQ(adpcm::decode_code(decoder, c.code), c.predictor);
    EXPECT_EQ(decoder.index, c.index);
  }
}

TEST(Adpcm, NibbleOrderAndLimits) {
  State state;
  const std::vector<int16_t> samples = {1000, 1000, 1000};
  const std::vector<uint8_t> codes = adpcm::encode(samples, state);
  EXPECT_EQ(codes, (std::vector<uint8_t>{0x77, 0x07}));  // the earlier sample low, odd tail high 0

  // Decoding stops at the count asked for, or at the end of the codes.
  EXPECT_EQ(adpcm::decode(codes, {}, 3), (std::vector<int16_t>{11, 41, 104}));
  EXPECT_EQ(adpcm::decode(codes, {}, 2).size(), 2u);
  EXPECT_EQ(adpcm::decode(codes, {}, 100).size(), 4u);
  // A state out of range is brought into it before the first code.
  EXPECT_EQ(adpcm::decode(std::vector<uint8_t>{0x00}, {0, 500}, 1), (std::vector<int16_t>{4095}));
  EXPECT_EQ(adpcm::decode(std::vector<uint8_t>{0x00}, {0, -3}, 1), (std::vector<int16_t>{0}));
}

TEST(Adpcm, SilenceCodesToZeroBytes) {
  State state;
  const std::vector<int16_t> silence(320, 0);
  const std::vector<uint8_t> codes = adpcm::encode(silence, state);
  EXPECT_EQ(codes, std::vector<uint8_t>(160, 0));
  EXPECT_EQ(adpcm::decode(codes, {}, 320), silence);
}

// A tone coded frame by frame, each frame decoded on its own from the state it started
// with, as a receiver does, comes back well above 20 dB signal to noise.
TEST(Adpcm, ToneSurvivesFramedCoding) {
  constexpr size_t kFrame = 320, kFrames = 50;
  std::vector<int16_t> tone(kFrame * kFrames);
  for (size_t i = 0; i < tone.size(); ++i) {
    tone[i] = static_cast<int16_t>(std::lround(12000.0 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / 16000.0)));
  }
  State encoder;
  double signal = 0, noise = 0;
  for (size_t f = 0; f < kFrames; ++f) {
    const State start = encoder;
    const std::span<const int16_t> frame(tone.data() + f * kFrame, kFrame);
    const std::vector<int16_t> back = adpcm::decode(adpcm::encode(frame, encoder), start, kFrame);
    ASSERT_EQ(back.size(), kFrame);
    for (size_t i = 0; i < kFrame; ++i) {
      signal += static_cast<double>(frame[i]) * frame[i];
      const double e = static_cast<double>(frame[i]) - back[i];
      noise += e * e;
    }
  }
  EXPECT_GT(10.0 * std::log10(signal / noise), 20.0);
}

}  // namespace
