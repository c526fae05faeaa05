// The game's one small random generator: xorshift32 with shifts 13, 17, 5. The atlas
// painters, the animals, the monsters and the particles all draw from it, each from a
// state of its own, so their sequences are fixed by their own history alone. Not for
// anything that must be hard to guess.
#pragma once
#include <cstdint>

namespace voxel::rng {

struct Rng {
  uint32_t state = 1;  // never 0: xorshift would stay at 0

  // A small number spread by a golden-ratio multiply; a product of 0 becomes 1.
  static constexpr Rng seeded(uint32_t seed) {
    const uint32_t s = seed * 0x9E3779B1u;
    return Rng{s == 0 ? 1u : s};
  }
  // The next state, which is also the value drawn.
  constexpr uint32_t next_u32() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  // [0, 1) from the upper 24 bits of the next state.
  constexpr float next_f32() { return static_cast<float>(next_u32() >> 8) * (1.0f / 16777216.0f); }
};

// The same steps on a bare state kept in a record (a creature list, the particle list).
constexpr uint32_t next_u32(uint32_t& state) {
  Rng rng{state};
  const uint32_t value = rng.next_u32();
  state = rng.state;
  return value;
}
constexpr float next_f32(uint32_t& state) {
  Rng rng{state};
  const float value = rng.next_f32();
  state = rng.state;
  return value;
}

}  // namespace voxel::rng
