// The player's appearance: six choices, each an index into the player model's tables,
// packed as 4-bit fields (skin in bits 0..3, hat in bits 20..23) in config.txt and in
// network messages.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace game::look {

struct Look {
  uint8_t skin = 1;      // 0..5
  uint8_t hair = 0;      // 0..5
  uint8_t shirt = 0;     // 0..7
  uint8_t trousers = 0;  // 0..5
  uint8_t face = 0;      // 0..2
  uint8_t hat = 0;       // 0..4, 0 = no hat

  // skin | hair << 4 | shirt << 8 | trousers << 12 | face << 16 | hat << 20; the default is 1.
  uint32_t pack() const;
  // Each field reduced into its range, so any u32 (a corrupt file, a peer's message) gives
  // a drawable look; bits 24..31 are ignored.
  static Look unpack(uint32_t packed);
  // Steps one choice with wrap-around: part 0 skin, 1 hair, 2 shirt, 3 trousers, 4 face,
  // anything else the hat.
  void cycle(size_t part, int32_t delta);
  // The six choices indexed by part, as the player model takes them.
  std::array<uint8_t, 6> choices() const { return {skin, hair, shirt, trousers, face, hat}; }

  bool operator==(const Look&) const = default;
};

}  // namespace game::look
