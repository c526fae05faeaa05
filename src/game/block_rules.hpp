// What blocks do in a player's hands: the item a broken block gives, the block a held one
// becomes when placed (stairs turn to the player), what a placement takes from the bag,
// the material a break sounds like, apples from leaves, food and the blow of a held item.
#pragma once
#include <cstdint>
#include <optional>

#include "game/items.hpp"
#include "voxel/block.hpp"

namespace game::block_rules {

using voxel::block::BlockId;

// The block item a broken block gives, or none (air, bedrock, water, tufts, portals).
std::optional<BlockId> block_item(BlockId block);
// The block a held block places, stairs turned by the player's yaw.
BlockId placed_block(BlockId held, float yaw);
// The block item a placement takes from the inventory: any stairs facing takes its base.
BlockId placed_item(BlockId block);

// How a broken block sounds.
enum class BreakSound : uint8_t { Dig, Pick, Wood };
BreakSound break_sound(BlockId block);

// The two leaf blocks, which may let an apple fall when they go.
constexpr bool is_leaves(BlockId block) { return block == voxel::block::LEAVES || block == voxel::block::BIRCH_LEAVES; }
// Whether broken leaves at a cell of a world drop an apple (the same answer every time).
bool apple_falls(uint64_t seed, int32_t x, int32_t y, int32_t z);

// The food an eaten item gives, or none for an item that is not food.
std::optional<float> food_value(items::Item item);
// The damage of the player's blow with the held item: a sword's by material, else 1.
float blow_damage(std::optional<items::Item> held);

}  // namespace game::block_rules
