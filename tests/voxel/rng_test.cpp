/*
 * Pins seeding and the first draws to exact numbers, and checks that the free functions advance a
 * bare uint32_t just as Rng advances its own state.
 */
#include "voxel/rng.hpp"

#include <gtest/gtest.h>

using voxel::rng::Rng;

TEST(Rng, SeedsAndFirstValues) {
  EXPECT_EQ(Rng::seeded(0).state, 1u);  // 0 would stick at 0 forever
  EXPECT_EQ(Rng::seeded(1).state, 0x9E3779B1u);
  // 2 * 0x9E3779B1 is 0x13C6EF362, of which the low 32 bits remain.
  EXPECT_EQ(Rng::seeded(2).state, 0x3C6EF362u);  // wraps
  Rng one{1};
  EXPECT_EQ(one.next_u32(), 270369u);
  EXPECT_EQ(one.state, 270369u);
  EXPECT_EQ(one.next_u32(), 67634689u);
  Rng f{1};
  EXPECT_EQ(f.next_f32(), 1056.0f / 16777216.0f);  // 270369 >> 8, 24-bit resolution
  Rng high{0xFFFFFFFFu};
  for (int i = 0; i < 1000; ++i) {
    float u = high.next_f32();
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
  }
}

TEST(Rng, BareStatesStepLikeTheGenerator) {
  uint32_t state = 1;
  EXPECT_EQ(voxel::rng::next_u32(state), 270369u);
  EXPECT_EQ(state, 270369u);
  // Copied before the free next_f32 advances state, so both draws start from 270369.
  Rng twin{state};
  const float expected = twin.next_f32();
  EXPECT_EQ(voxel::rng::next_f32(state), expected);
  EXPECT_EQ(state, twin.state);
}
