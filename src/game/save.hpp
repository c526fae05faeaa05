// What goes into a saved world and travels in network messages. Items are written as
// 16-bit ids: blocks 256 + id, tools 100 + 8 x kind + material, armour
// 200 + 8 x piece + material, plain items 5..15, and 0xFFFF for an empty slot.
#pragma once
#include <cstdint>
#include <optional>

#include "game/items.hpp"

namespace game::save {

constexpr uint16_t EMPTY_ITEM_ID = 0xFFFF;  // an empty slot; never an item's own id

// The id of an item; never EMPTY_ITEM_ID.
uint16_t item_id(items::Item item);
// The item an id stands for, or nothing for the unused ranges (0, 16..99, 140..199,
// 232..255). Ids 1..4 are the stone pickaxe, axe, shovel and sword of the first save
// format; a block id of 83 or more (0xFFFF included) reads as air.
std::optional<items::Item> item_from_id(uint16_t id);

}  // namespace game::save
