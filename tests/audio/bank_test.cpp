#include "audio/bank.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

using audio::Bank;
using audio::build_bank;

namespace {

// FNV-1a over the bits of every sample, in bank order.
uint64_t bank_checksum(const Bank& bank) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (const auto& sound : bank) {
    for (float sample : *sound) {
      uint32_t bits;
      std::memcpy(&bits, &sample, sizeof bits);
      for (int shift = 0; shift < 32; shift += 8) {
        hash ^= (bits >> shift) & 0xFF;
        hash *= 0x100000001b3ull;
      }
    }
  }
  return hash;
}

const Bank& bank44() {
  static const Bank bank = build_bank(44100);
  return bank;
}

}  // namespace

TEST(Bank, LengthsAt44100And48000) {
  const size_t expected[audio::kSoundCount] = {
      7497, 7056, 5733, 2205, 17640, 24255, 9702, 5733, 19845, 28664, 13230, 13230, 7938,
      8820, 22050, 9702, 9702, 9702, 15435, 1323, 15435, 74970, 10584, 26460, 35280};
  const Bank& bank = bank44();
  ASSERT_EQ(bank.size(), audio::kSoundCount);
  size_t total = 0;
  for (size_t id = 0; id < bank.size(); ++id) {
    EXPECT_EQ(bank[id]->size(), expected[id]) << "id " << id;
    total += bank[id]->size();
  }
  EXPECT_EQ(total, 402191u);

  const Bank bank48 = build_bank(48000);
  EXPECT_EQ(bank48[9]->size(), 31199u);  // 0.65 s: the product is rounded to f32 first
  EXPECT_EQ(bank48[21]->size(), 81600u);
}

TEST(Bank, EverySoundEndsOnSilenceWithinRange) {
  for (uint32_t rate : {44100u, 48000u, 22050u}) {
    const Bank bank = build_bank(rate);
    for (size_t id = 0; id < bank.size(); ++id) {
      const std::vector<float>& sound = *bank[id];
      ASSERT_FALSE(sound.empty());
      EXPECT_EQ(sound.back(), 0.0f) << "rate " << rate << " id " << id;
      for (float sample : sound) {
        ASSERT_TRUE(sample >= -1.0f && sample <= 1.0f) << "rate " << rate << " id " << id;
      }
    }
  }
}

// The ding has no noise and no filter, so its unfaded samples can be computed here.
TEST(Bank, TailFadeScalesTheLast220Samples) {
  const std::vector<float>& ding = *bank44()[5];
  const size_t n = ding.size();
  auto raw = [](size_t i) {
    const float t = static_cast<float>(i) / 44100.0f;
    float d = std::max(0.0f, t / -0.55f + 1.0f);
    return d * d * (std::sin((t * 880.0f) * (2.0f * std::numbers::pi_v<float>)) * 0.5f +
                    std::sin((t * 1318.5f) * (2.0f * std::numbers::pi_v<float>)) * 0.25f);
  };
  for (size_t k = 0; k < 220; ++k) {
    const size_t i = n - 1 - k;
    EXPECT_FLOAT_EQ(ding[i], raw(i) * (static_cast<float>(k) / 220.0f)) << "k " << k;
  }
  EXPECT_FLOAT_EQ(ding[n - 221], raw(n - 221));
}

TEST(Bank, KnownSampleValues) {
  const Bank& bank = bank44();
  EXPECT_NEAR((*bank[5])[1], 0.109204f, 2e-6f);
  EXPECT_NEAR((*bank[5])[1000], -0.266651f, 2e-6f);
  EXPECT_NEAR((*bank[12])[1000], -0.229111f, 2e-6f);
  // Pure tones start at a zero crossing.
  for (size_t id : {5, 7, 12, 13, 15, 16, 17, 18, 20}) {
    EXPECT_EQ((*bank[id])[0], 0.0f) << "id " << id;
  }
}

// The dig sound's first sample from the first draws of the noise generator.
TEST(Bank, DigStartsFromTheSeededNoise) {
  uint64_t state = 0x9E3779B97F4A7C15ull;
  auto draw = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<float>(state >> 33) * 0x1p-30f - 1.0f;
  };
  const float a = draw();
  const float b = draw();
  const float crackle = b > 0.94f ? 0.4f * draw() : 0.0f;
  const float lp = a * 0.5f;
  EXPECT_EQ((*bank44()[0])[0], lp * 1.9f + crackle);
}

TEST(Bank, DeterministicAndPinned) {
  const Bank again = build_bank(44100);
  for (size_t id = 0; id < again.size(); ++id) {
    ASSERT_EQ(*again[id], *bank44()[id]) << "id " << id;
  }
  // Pinned so that any change to a formula or its grouping shows. The same bits on Linux
  // and Windows: the sines are our own, each sample's rounded once from double precision.
  EXPECT_EQ(bank_checksum(bank44()), 10938107687038237663ull);
  EXPECT_EQ(bank_checksum(build_bank(48000)), 4009378437218000547ull);
}

TEST(Bank, BirdChirpsShareLengthButNotSamples) {
  const Bank& bank = bank44();
  EXPECT_EQ(bank[15]->size(), bank[16]->size());
  EXPECT_EQ(bank[16]->size(), bank[17]->size());
  EXPECT_NE(*bank[15], *bank[16]);
  EXPECT_NE(*bank[16], *bank[17]);
}

TEST(Bank, TinyRates) {
  for (const auto& sound : build_bank(0)) EXPECT_TRUE(sound->empty());
  // Below 200 Hz there is no fade: 0.17 s at 100 Hz is 17 samples, the last one unfaded.
  const Bank bank = build_bank(100);
  EXPECT_EQ(bank[0]->size(), 17u);
  EXPECT_EQ(bank[21]->size(), 170u);
}
