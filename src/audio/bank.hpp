// The 25 sound effects, synthesised from sines, saws, squares and filtered noise.
// A pure function of the output rate: single-precision arithmetic in a fixed grouping,
// so the same rate always gives the same samples on every machine.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace audio {

// Index of a bank sound, 0..24.
using SoundId = uint8_t;

// One mono sound, samples in [-1, 1]; shared with the playing voices, never modified.
using SoundBuffer = std::shared_ptr<const std::vector<float>>;
using Bank = std::vector<SoundBuffer>;

constexpr size_t kSoundCount = 25;

// The bank's sounds by name, in bank order. Code plays these names; the creature calls
// and the bird chirps are runs of three, picked by the helpers below.
namespace sound {
constexpr SoundId DIG = 0;    // soft blocks broken
constexpr SoundId PICK = 1;   // hard blocks broken
constexpr SoundId WOOD = 2;   // wooden blocks broken
constexpr SoundId PLACE = 3;
constexpr SoundId EAT = 4;
constexpr SoundId DING = 5;   // confirmations
constexpr SoundId ANIMAL_CALLS = 6;   // 6..8: chicken, bunny, sheep
constexpr SoundId MONSTER_CALLS = 9;  // 9..11: zombie, spider, goblin
constexpr SoundId PICKUP_CHIRP = 12;
constexpr SoundId HURT_TONE = 13;     // the player hurt, a failure, a lost host
constexpr SoundId WHOOSH = 14;
constexpr SoundId BIRD_CHIRPS = 15;   // 15..17: the daytime ambience
constexpr SoundId CRICKET = 18;       // the night ambience
constexpr SoundId CLICK = 19;
constexpr SoundId TWO_TONE = 20;      // an animal fed
constexpr SoundId RAIN = 21;
constexpr SoundId TILL = 22;
constexpr SoundId FIREWORK_LAUNCH = 23;
constexpr SoundId FIREWORK_BANG = 24;
static_assert(FIREWORK_BANG + 1 == kSoundCount, "the names cover the bank");

// The call of an animal kind (0 chicken, 1 bunny, 2 sheep), of a monster kind (0 zombie,
// 1 spider, 2 goblin) and one of the three bird chirps (0..2). The kinds come from the
// creature tables; an id past the bank is caught where the sound starts.
constexpr SoundId animal_call(uint8_t kind) { return static_cast<SoundId>(ANIMAL_CALLS + kind); }
constexpr SoundId monster_call(uint8_t kind) { return static_cast<SoundId>(MONSTER_CALLS + kind); }
constexpr SoundId bird_chirp(uint8_t n) { return static_cast<SoundId>(BIRD_CHIRPS + n); }
}  // namespace sound

// All 25 sounds at the given rate, in id order. A rate of 0 gives empty buffers.
Bank build_bank(uint32_t rate);

}  // namespace audio
