// Items and inventories shared by the inventory and crafting tests.
#pragma once
#include <cstdint>

#include "game/inventory.hpp"
#include "game/items.hpp"
#include "voxel/block.hpp"

namespace game::inventory_fixture {

namespace block = voxel::block;

inline const items::Item PLANKS = items::Item::block(block::PLANKS);
inline const items::Item TRUNK = items::Item::block(block::TRUNK);

// Every hotbar and bag slot holding a full stack of `filler`.
inline inventory::Inventory full_of(items::Item filler) {
  inventory::Inventory inv;
  for (inventory::Slot& s : inv.hotbar) s = inventory::Slot{filler, 128};
  for (inventory::Slot& s : inv.bag) s = inventory::Slot{filler, 128};
  return inv;
}

}  // namespace game::inventory_fixture
