/*
 * Checks how a player's look is packed into one 32-bit number and how its six parts are stepped
 * through. Both directions depend on the number of choices per part, 6, 6, 8, 6, 3 and 5, and out
 * of range values wrap into them.
 */
#include "game/look.hpp"

#include <gtest/gtest.h>

using game::look::Look;

// Each part takes four bits, skin lowest, and unpacking reduces it by the part's count. In
// 0x00543215 the face digit 4 becomes 4 % 3 = 1 and the hat digit 5 becomes 5 % 5 = 0. With all
// bits set, 15 % 6 gives 3 and 15 % 8 gives 7.
TEST(Look, PackAndUnpack) {
  EXPECT_EQ(Look{}.pack(), 1u);
  Look all_ones = Look::unpack(4294967295u);
  EXPECT_EQ(all_ones, (Look{3, 3, 7, 3, 0, 0}));
  EXPECT_EQ(Look::unpack(0x00543215u), (Look{5, 1, 2, 3, 1, 0}));
  // Every valid combination survives the round trip.
  for (uint8_t skin = 0; skin < 6; ++skin)
    for (uint8_t hair = 0; hair < 6; ++hair)
      for (uint8_t shirt = 0; shirt < 8; ++shirt)
        for (uint8_t trousers = 0; trousers < 6; ++trousers)
          for (uint8_t face = 0; face < 3; ++face)
            for (uint8_t hat = 0; hat < 5; ++hat) {
              Look look{skin, hair, shirt, trousers, face, hat};
              ASSERT_EQ(Look::unpack(look.pack()), look) << look.pack();
            }
}

// Steps wrap both ways for deltas of any size: -17 from shirt 0 lands on -17 + 24 = 7. A part
// number past the end, such as 9, acts on the last part, the hat.
TEST(Look, CycleWrapsEachPart) {
  struct Case {
    size_t part;
    int32_t delta;
    Look before, after;
  } cases[] = {
      {0, -1, Look{0, 0, 0, 0, 0, 0}, Look{5, 0, 0, 0, 0, 0}},
      {0, 1, Look{5, 0, 0, 0, 0, 0}, Look{0, 0, 0, 0, 0, 0}},
      {1, -1, Look{1, 0, 0, 0, 0, 0}, Look{1, 5, 0, 0, 0, 0}},
      {2, 1, Look{1, 0, 7, 0, 0, 0}, Look{1, 0, 0, 0, 0, 0}},
      {3, -1, Look{1, 0, 0, 0, 0, 0}, Look{1, 0, 0, 5, 0, 0}},
      {4, -1, Look{1, 0, 0, 0, 0, 0}, Look{1, 0, 0, 0, 2, 0}},
      {5, 1, Look{1, 0, 0, 0, 0, 4}, Look{1, 0, 0, 0, 0, 0}},
      {9, 1, Look{1, 0, 0, 0, 0, 0}, Look{1, 0, 0, 0, 0, 1}},
      {2, -17, Look{1, 0, 0, 0, 0, 0}, Look{1, 0, 7, 0, 0, 0}},
      {4, INT32_MIN, Look{1, 0, 0, 0, 0, 0}, Look{1, 0, 0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    Look look = c.before;
    look.cycle(c.part, c.delta);
    EXPECT_EQ(look, c.after) << "part=" << c.part << " delta=" << c.delta;
  }
}

// Each part has more than one choice, so a step of 1 must show at that index and nowhere else.
TEST(Look, ChoicesFollowThePartNumbers) {
  for (size_t part = 0; part < 6; ++part) {
    Look look{};
    const std::array<uint8_t, 6> before = look.choices();
    look.cycle(part, 1);
    const std::array<uint8_t, 6> after = look.choices();
    for (size_t i = 0; i < 6; ++i) {
      if (i == part) {
        EXPECT_NE(after[i], before[i]) << "part " << part;
      } else {
        EXPECT_EQ(after[i], before[i]) << "part " << part << " changed choice " << i;
      }
    }
  }
}
