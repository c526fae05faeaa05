// The rules of blocks in a player's hands.
#include "game/block_rules.hpp"

#include <array>
#include <cmath>

namespace game::block_rules {

namespace b = voxel::block;
using items::Item;

// A block without a case of its own gives itself, so a new block that should drop nothing or
// something else needs a case here.
std::optional<BlockId> block_item(BlockId block) {
  switch (block) {
    case b::AIR: case b::BEDROCK: case b::WATER: case b::GRASS_TUFT: case b::PORTAL: case b::END_PORTAL:
      return std::nullopt;
    // Stone and its kin break into cobblestone.
    case b::STONE: case b::GRANITE: case b::DIORITE: case b::ANDESITE: case b::SLATE: return b::COBBLESTONE;
    // All four facings give the base id, which placed_block turns again when it is placed.
    case b::PLANK_STAIRS: case b::PLANK_STAIRS + 1: case b::PLANK_STAIRS + 2: case b::PLANK_STAIRS + 3:
      return b::PLANK_STAIRS;
    case b::STONE_STAIRS: case b::STONE_STAIRS + 1: case b::STONE_STAIRS + 2: case b::STONE_STAIRS + 3:
      return b::STONE_STAIRS;
    case b::GATE_CLOSED: case b::GATE_OPEN: return b::GATE_CLOSED;
    default: return block;
  }
}

namespace {
// One range test covers both kinds, so no other block may take an id between the first plank
// facing and the last stone one.
bool is_stairs(BlockId block) { return block >= b::PLANK_STAIRS && block <= b::STONE_STAIRS + 3; }
}  // namespace

BlockId placed_block(BlockId held, float yaw) {
  if (!is_stairs(held)) return held;
  const float c = std::cos(yaw), s = std::sin(yaw);
  uint8_t f = 0;
  // The larger component picks the nearest quarter turn: yaw 0 gives 0, pi/2 gives 1, pi gives 2
  // and -pi/2 gives 3.
  if (std::fabs(c) > std::fabs(s)) {
    f = c > 0.0f ? 0 : 2;
  } else {
    f = s > 0.0f ? 1 : 3;
  }
  // Counting from the kind's base drops whatever facing the held id carried.
  return static_cast<BlockId>((held < b::STONE_STAIRS ? b::PLANK_STAIRS : b::STONE_STAIRS) + f);
}

// The four facings of a stairs block share its id's two low bits.
BlockId placed_item(BlockId block) { return is_stairs(block) ? static_cast<BlockId>(block & ~3u) : block; }

BreakSound break_sound(BlockId block) {
  switch (block) {
    case b::TRUNK: case b::LEAVES: case b::PLANKS: case b::FENCE: case b::WORKBENCH: case b::BED: case b::FLAG:
    case b::BOOKSHELF: case b::LADDER: case b::BIRCH_TRUNK: case b::BIRCH_LEAVES:
      return BreakSound::Wood;
    case b::GRASS: case b::DIRT: case b::SAND: case b::GRAVEL: case b::GRASS_TUFT: case b::CLAY: case b::SNOW:
    case b::STRAW:
      return BreakSound::Dig;
    default: return BreakSound::Pick;
  }
}

bool apple_falls(uint64_t seed, int32_t x, int32_t y, int32_t z) {
  // Unsigned sums wrap, so negative or far coordinates are fine; the result depends on nothing but
  // seed and cell.
  uint64_t h = static_cast<uint64_t>(static_cast<int64_t>(x)) * 0x9E3779B97F4A7C15ULL +
               static_cast<uint64_t>(static_cast<int64_t>(y)) * 0xC2B2AE3D27D4EB4FULL +
               static_cast<uint64_t>(static_cast<int64_t>(z)) * 0x165667B19E3779F9ULL + (seed ^ 0xA991E5ULL);
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ULL;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBULL;
  // The top 24 bits fit a float exactly and scale to 0 up to just under 1, so about 18 in 100
  // cells pass.
  return static_cast<float>(h >> 40) * (1.0f / 16777216.0f) < 0.18f;
}

std::optional<float> food_value(Item item) {
  if (item == Item::apple()) return 2.0f;
  if (item == Item::carrot()) return 1.5f;
  if (item == Item::cake()) return 4.0f;
  return std::nullopt;
}

float blow_damage(std::optional<Item> held) {
  constexpr std::array<float, 8> SWORD{2.0f, 2.5f, 3.0f, 2.0f, 3.5f, 4.0f, 4.5f, 5.0f};
  // The size test guards the table: a sword with index 8 or more deals 1, like a bare hand.
  if (held && held->is_tool() && held->b == static_cast<uint8_t>(items::ToolKind::Sword) && held->a < SWORD.size()) {
    return SWORD[held->a];
  }
  return 1.0f;
}

}  // namespace game::block_rules
