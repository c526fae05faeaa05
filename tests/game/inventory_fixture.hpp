// Items and inventories shared by the inventory and crafting tests.
#pragma once
#include <cstdint>

#include "game/inventory.hpp"
#include "game/items.hpp"

namespace game::inventory_fixture {

inline const items::Item PLANKS = items::Item::block(9);
inline const items::Item TRUNK = items::Item::block(7);

// Every hotbar and bag slot holding a full stack of `filler`.
inline inventory::Inventory full_of(items::Item filler) {
  inventory::Inventory inv;
  for (inventory::Slot& s : inv.hotbar) s = inventory::Slot{filler, 128};
  for (inventory::Slot& s : inv.bag) s = inventory::Slot{filler, 128};
  return inv;
}

}  // namespace game::inventory_fixture
