// The local player's belongings: hotbar (9, one selected), bag (27), four armour slots,
// the 2x2 crafting grid, one extra slot and the held stack on the mouse pointer, with
// every rule for adding, removing, clicking, crafting from the grid and wearing armour.
//
// Nothing here ever destroys items. Operations that can be left with items that fit
// nowhere hand them back to the caller, who drops them into the world: `add` returns the
// count that did not fit, `return_floating` and `apply_hotbar_types` the stacks, and
// `add_lossless` the count it could not place when the hotbar and bag are full of other
// items and the held stack holds a different item (everywhere else it stores everything,
// past the stack limit where needed).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/assert.hpp"
#include "base/num.hpp"
#include "game/items.hpp"

namespace game::inventory {

// One stack: an item and its count; empty means no item and count 0.
struct Slot {
  std::optional<items::Item> item;
  uint32_t count = 0;

  bool empty() const { return !item.has_value(); }
  bool holds(items::Item other) const { return item && *item == other; }
  void clear() { *this = Slot{}; }
  bool operator==(const Slot&) const = default;
};

constexpr size_t BAG_SLOTS = 27, HOTBAR_SLOTS = 9, ARMOR_SLOTS = 4, GRID_SLOTS = 4;

// The screen areas passed to click_slot together with an index into the area.
enum Area : uint8_t {
  AREA_BAG = 0,     // 0..26
  AREA_HOTBAR = 1,  // 0..8
  AREA_ARMOR = 2,   // 0 helmet, 1 chestplate, 2 leggings, 3 boots
  AREA_EXTRA = 3,   // index ignored
  AREA_GRID = 4,    // 0..3
};

struct Inventory {
  // The hotbar slot in the hand, 0..8: set only through select, so every lookup of the
  // hand can index the hotbar without a guard of its own.
  size_t selected() const { return selected_; }
  void select(size_t slot) {
    QV_ASSERT(slot < HOTBAR_SLOTS && "selected hotbar slot out of range");
    selected_ = slot;
  }
  Slot& hand() { return hotbar[selected_]; }
  const Slot& hand() const { return hotbar[selected_]; }

  size_t gear_material = 1;  // material the bag screen's gear buttons craft in (stone)
  std::array<Slot, BAG_SLOTS> bag{};
  std::array<Slot, HOTBAR_SLOTS> hotbar{};
  std::array<Slot, ARMOR_SLOTS> armor{};
  std::array<Slot, GRID_SLOTS> grid{};
  Slot extra;  // holds anything; counted and emptied by count/remove, never filled by add
  Slot held;   // the stack on the pointer

  // A new or reset world's kit: stone tools (the sword only in adventure), 20 planks,
  // 10 torches, 5 apples and 5 carrots, laid out on the hotbar.
  static Inventory with_starter_kit(bool adventure);

  // Tops up equal stacks, then fills empty slots, hotbar before bag; returns what did not
  // fit. Armour, grid, extra slot and held stack are never touched.
  uint32_t add(items::Item item, uint32_t count);
  // Stores everything: what `add` leaves joins the first equal stack past its limit, else
  // the empty selected slot, else the held stack when it is empty or equal. Returns the
  // count still unplaced, 0 unless every slot and the hand hold other items (or a count
  // would pass the u32 range).
  [[nodiscard]] uint32_t add_lossless(items::Item item, uint32_t count);
  // Items equal to `item` in the hotbar, the bag and the extra slot.
  uint32_t count(items::Item item) const;
  // All or nothing; the selected slot gives first.
  bool remove(items::Item item, uint32_t count);

  // One pointer click on a slot of the inventory; false (nothing changed) when an armour
  // slot refuses the held stack or the area or index does not exist.
  bool click_slot(uint8_t area, size_t index);
  // The same click on a slot outside the inventory (a chest slot); never refused.
  void click_external(Slot& slot);
  // Empties the grid and then the held stack back in with `add`; returns what did not fit.
  std::vector<items::ItemCount> return_floating();
  // A click on the grid's output cell: takes the matching grid recipe into the held stack
  // when the hand is empty or holds the output with room for it.
  bool take_craft_result();
  // Lays the hotbar out by item kind: slot j gets the first stack equal to types[j];
  // everything else goes back with add_lossless. Returns what could not be placed.
  std::vector<items::ItemCount> apply_hotbar_types(const std::array<std::optional<items::Item>, HOTBAR_SLOTS>& types);

  // Eight bytes, lowest first: (present, material tile) for helmet, chestplate, leggings
  // and boots, for the player model.
  uint64_t armor_tiles() const;
  // Fraction of monster damage the worn armour absorbs, at most 0.75.
  float armor_protection() const;

 private:
  size_t selected_ = 0;
};

uint32_t count_matching(const Inventory& inventory, items::Item item);

// Another player's armour tiles from its armour bytes (byte k for armour slot k: 0 none,
// else the material + 1), in the form of Inventory::armor_tiles. A byte past the
// materials counts as no armour: it comes from the network.
uint64_t armor_tiles_of(uint32_t armour_bytes);

}  // namespace game::inventory
