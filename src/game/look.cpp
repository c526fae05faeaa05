/*
 * Packs six appearance choices into one word, four bits each, unpacks them and steps them in a
 * circle. unpack and cycle reduce values by the same range constants, whereas pack only masks to
 * four bits.
 */
#include "game/look.hpp"

namespace game::look {
namespace {

// None may exceed 16, the number of values a packed field can hold.
constexpr uint8_t SKINS = 6, HAIRS = 6, SHIRTS = 8, TROUSERS = 6, FACES = 3, HATS = 5;

uint32_t nibble(uint32_t packed, int field) { return (packed >> (4 * field)) & 0xFu; }

uint8_t wrap(uint8_t value, int32_t delta, uint8_t range) {
  // The remainder keeps the sign of the sum: 0 stepped by -1 in a range of 6 gives -1, corrected
  // to 5. The 64-bit sum cannot overflow for any delta.
  int64_t stepped = (static_cast<int64_t>(value) + delta) % range;
  if (stepped < 0) stepped += range;
  return static_cast<uint8_t>(stepped);
}

}  // namespace

uint32_t Look::pack() const {
  // Masked so that a field out of range never spills into its neighbour.
  return (skin & 0xFu) | (hair & 0xFu) << 4 | (shirt & 0xFu) << 8 | (trousers & 0xFu) << 12 |
         (face & 0xFu) << 16 | (hat & 0xFu) << 20;
}

Look Look::unpack(uint32_t packed) {
  Look look;
  look.skin = static_cast<uint8_t>(nibble(packed, 0) % SKINS);
  look.hair = static_cast<uint8_t>(nibble(packed, 1) % HAIRS);
  // Equals % SHIRTS only while SHIRTS is 8.
  look.shirt = static_cast<uint8_t>(nibble(packed, 2) & 7u);
  look.trousers = static_cast<uint8_t>(nibble(packed, 3) % TROUSERS);
  look.face = static_cast<uint8_t>(nibble(packed, 4) % FACES);
  look.hat = static_cast<uint8_t>(nibble(packed, 5) % HATS);
  return look;
}

void Look::cycle(size_t part, int32_t delta) {
  switch (part) {
    case 0: skin = wrap(skin, delta, SKINS); break;
    case 1: hair = wrap(hair, delta, HAIRS); break;
    case 2: shirt = wrap(shirt, delta, SHIRTS); break;
    case 3: trousers = wrap(trousers, delta, TROUSERS); break;
    case 4: face = wrap(face, delta, FACES); break;
    default: hat = wrap(hat, delta, HATS); break;
  }
}

}  // namespace game::look
