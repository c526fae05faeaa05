/*
 * Moves item stacks between the hotbar, bag, armour, crafting grid, extra slot and the stack held
 * by the cursor. Adding fills the hotbar and bag in a fixed order, while clicks exchange a slot
 * with the held stack. Operations that may run out of room return what is left, and the caller
 * must deal with that rest or the items are lost. An emptied slot is cleared, because a slot's
 * item decides whether it matches. Armour is also packed into numbers for drawing and summed into
 * a protection value.
 */
#include "game/inventory.hpp"

#include <algorithm>
#include <limits>

#include "base/assert.hpp"
#include "game/crafting.hpp"

namespace game::inventory {
namespace {

using items::Item;
using items::ItemCount;

constexpr uint8_t ARMOR_TILES[items::MATERIAL_COUNT] = {10, 4, 137, 138, 137, 139, 23, 125};
// Gold protects less than iron, silver more.
constexpr float ARMOR_VALUES[items::MATERIAL_COUNT] = {0.04f, 0.06f, 0.10f, 0.08f,
                                                       0.12f, 0.15f, 0.16f, 0.18f};
constexpr float MAX_PROTECTION = 0.75f;

// Hotbar 0..8, then bag 0..26: the order in which items are stored.
template <typename Inv, typename Fn>
bool for_each_storage_slot(Inv& inventory, Fn&& fn) {
  for (auto& slot : inventory.hotbar) {
    if (fn(slot)) return true;
  }
  for (auto& slot : inventory.bag) {
    if (fn(slot)) return true;
  }
  return false;
}

// The shared click: pick up, put down, top up an equal stack, or swap.
void click(Slot& slot, Slot& hand) {
  if (hand.empty()) {
    hand = slot;
    slot.clear();
    return;
  }
  if (slot.empty()) {
    slot = hand;
    hand.clear();
    return;
  }
  if (*slot.item == *hand.item) {
    uint32_t limit = slot.item->stack_limit();
    // A stack may already be past its limit through add_lossless, and the unsigned subtraction
    // would then wrap, so its room is 0. With a limit of 64, a slot of 60 and a hand of 10 become
    // 64 and 6.
    uint32_t room = slot.count < limit ? limit - slot.count : 0;
    uint32_t moved = std::min(room, hand.count);
    slot.count += moved;
    hand.count -= moved;
    if (hand.count == 0) hand.clear();
    return;
  }
  std::swap(slot, hand);
}

// Adds up to `rest` onto a slot without overflowing its u32 count; returns what is left.
uint32_t pile_onto(Slot& slot, uint32_t rest) {
  uint32_t room = std::numeric_limits<uint32_t>::max() - slot.count;
  uint32_t moved = std::min(room, rest);
  slot.count += moved;
  return rest - moved;
}

}  // namespace

Inventory Inventory::with_starter_kit(bool adventure) {
  using items::Material;
  using items::ToolKind;
  const Item pickaxe = Item::tool(Material::Stone, ToolKind::Pickaxe);
  const Item axe = Item::tool(Material::Stone, ToolKind::Axe);
  const Item shovel = Item::tool(Material::Stone, ToolKind::Shovel);
  const Item sword = Item::tool(Material::Stone, ToolKind::Sword);
  const Item planks = Item::block(voxel::block::PLANKS);
  const Item torch = Item::block(voxel::block::TORCH);

  // The kit is first stored in the order of the add calls and then rearranged by the layout. In
  // adventure the sword moves from the fourth slot to the seventh; otherwise that slot stays
  // empty.
  Inventory inventory;
  inventory.add(pickaxe, 1);
  inventory.add(axe, 1);
  inventory.add(shovel, 1);
  if (adventure) inventory.add(sword, 1);
  inventory.add(planks, 20);
  inventory.add(torch, 10);
  inventory.add(Item::apple(), 5);
  inventory.add(Item::carrot(), 5);
  std::array<std::optional<Item>, HOTBAR_SLOTS> layout = {
      pickaxe, axe, shovel, planks, torch, Item::apple(),
      adventure ? std::optional<Item>(sword) : std::nullopt, std::nullopt, std::nullopt};
  // An empty inventory always has room for the kit.
  std::vector<ItemCount> rest = inventory.apply_hotbar_types(layout);
  QV_ASSERT(rest.empty() && "starter kit does not fit");
  return inventory;
}

// Two passes: equal stacks are topped up before an empty slot is used, so items do not spread
// needlessly. With a limit of 64 and one stack of 60, adding 10 puts 4 on that stack and 6 in the
// first empty slot. The result is what did not fit.
uint32_t Inventory::add(Item item, uint32_t count) {
  if (count == 0) return 0;
  const uint32_t limit = item.stack_limit();
  uint32_t rest = count;
  if (for_each_storage_slot(*this, [&](Slot& slot) {
        // Skipping stacks at or past the limit also keeps the subtraction below from wrapping.
        if (!slot.holds(item) || slot.count >= limit) return false;
        uint32_t moved = std::min(limit - slot.count, rest);
        slot.count += moved;
        rest -= moved;
        return rest == 0;
      })) {
    return 0;
  }
  if (for_each_storage_slot(*this, [&](Slot& slot) {
        if (!slot.empty()) return false;
        uint32_t stored = std::min(limit, rest);
        slot = Slot{item, stored};
        rest -= stored;
        return rest == 0;
      })) {
    return 0;
  }
  return rest;
}

// Tries ever less regular places for what add could not store: an equal stack past its limit, then
// the hand slot, then the held stack. It can still return a rest, so the result must be checked.
uint32_t Inventory::add_lossless(Item item, uint32_t count) {
  uint32_t rest = add(item, count);
  if (rest == 0) return 0;
  // Past the stack limit: the first equal stack takes it (the next ones only what a u32
  // count cannot hold).
  for_each_storage_slot(*this, [&](Slot& slot) {
    if (slot.holds(item)) rest = pile_onto(slot, rest);
    return rest == 0;
  });
  if (rest == 0) return 0;
  Slot& hand_slot = hand();
  if (hand_slot.empty()) {
    hand_slot = Slot{item, rest};
    return 0;
  }
  if (held.empty()) {
    held = Slot{item, rest};
    return 0;
  }
  if (held.holds(item)) rest = pile_onto(held, rest);
  // A held stack of another item is never replaced: what is left goes back to the caller.
  return rest;
}

uint32_t Inventory::count(Item item) const { return count_matching(*this, item); }

uint32_t count_matching(const Inventory& inventory, Item item) {
  // Sums in 64 bits and caps the result at the largest u32 instead of wrapping. The grid, the
  // armour and the held stack are not counted.
  uint64_t total = 0;
  for_each_storage_slot(inventory, [&](const Slot& slot) {
    if (slot.holds(item)) total += slot.count;
    return false;
  });
  if (inventory.extra.holds(item)) total += inventory.extra.count;
  // Stacks past the limit could in theory sum beyond a u32.
  return static_cast<uint32_t>(std::min<uint64_t>(total, std::numeric_limits<uint32_t>::max()));
}

bool Inventory::remove(Item item, uint32_t count) {
  // Checking the total first makes removal all or nothing: on false no slot has changed. The
  // places emptied below must match those count_matching adds up, or true could be returned with
  // too little taken. The member is called through this because the parameter hides its name.
  if (this->count(item) < count) return false;
  uint32_t rest = count;
  auto take = [&](Slot& slot) {
    if (rest == 0 || !slot.holds(item)) return;
    uint32_t taken = std::min(slot.count, rest);
    slot.count -= taken;
    rest -= taken;
    if (slot.count == 0) slot.clear();
  };
  // The hand slot pays first. Meeting the same slot again in a later loop does no harm, since take
  // looks at its current contents.
  take(hand());
  for (Slot& slot : hotbar) take(slot);
  for (Slot& slot : bag) take(slot);
  take(extra);
  return true;
}

bool Inventory::click_slot(uint8_t area, size_t index) {
  // The screens hand in what their hit tests found; a stray area or index is refused
  // rather than trusted, so nothing outside the inventory is ever touched.
  Slot* target = nullptr;
  switch (area) {
    case AREA_BAG:
      if (index >= BAG_SLOTS) return false;
      target = &bag[index];
      break;
    case AREA_HOTBAR:
      if (index >= HOTBAR_SLOTS) return false;
      target = &hotbar[index];
      break;
    case AREA_ARMOR:
      if (index >= ARMOR_SLOTS) return false;
      target = &armor[index];
      break;
    case AREA_EXTRA:
      target = &extra;
      break;
    case AREA_GRID:
      if (index >= GRID_SLOTS) return false;
      target = &grid[index];
      break;
    default:
      return false;
  }
  // Each armour slot takes only its own piece; an empty hand may empty any of them.
  if (area == AREA_ARMOR && !held.empty() && !(held.item->is_armor() && held.item->b == index)) {
    return false;
  }
  // True means the click was accepted, even if nothing moved, as with a full equal stack.
  click(*target, held);
  return true;
}

// Applies the same click rules to a slot the caller owns, without the area and armour checks.
void Inventory::click_external(Slot& slot) { click(slot, held); }

std::vector<ItemCount> Inventory::return_floating() {
  // The stacks are copied out and their slots cleared before anything is added, so each exists in
  // one place at a time. The grid goes first and the held stack last, which decides what is left
  // over when room runs short.
  std::vector<Slot> floating;
  for (Slot& cell : grid) {
    if (!cell.empty()) floating.push_back(cell);
    cell.clear();
  }
  if (!held.empty()) floating.push_back(held);
  held.clear();
  std::vector<ItemCount> rest;
  for (const Slot& stack : floating) {
    uint32_t left = add(*stack.item, stack.count);
    if (left != 0) rest.emplace_back(*stack.item, left);
  }
  return rest;
}

bool Inventory::take_craft_result() {
  const crafting::Recipe* recipe = crafting::matching_grid(grid);
  if (!recipe) return false;
  auto [out, n] = recipe->output;
  // The checks on the held stack come before any ingredient is taken, so a refusal leaves the grid
  // untouched. The sum is made in 64 bits because the count could wrap in 32.
  if (!held.empty()) {
    if (*held.item != out) return false;
    if (static_cast<uint64_t>(held.count) + n > out.stack_limit()) return false;
  }
  // The binding is a copy, so counting needed down does not alter the recipe. An ingredient may be
  // spread over cells: needing 2 from cells of 1 and 3 empties the first and leaves 2 in the
  // second.
  for (auto [item, needed] : recipe->ingredients) {
    for (Slot& cell : grid) {
      if (needed == 0) break;
      if (!cell.holds(item)) continue;
      uint32_t taken = std::min(cell.count, needed);
      cell.count -= taken;
      needed -= taken;
      if (cell.count == 0) cell.clear();
    }
  }
  if (held.empty()) {
    held = Slot{out, n};
  } else {
    held.count += n;
  }
  return true;
}

std::vector<ItemCount> Inventory::apply_hotbar_types(
    const std::array<std::optional<Item>, HOTBAR_SLOTS>& types) {
  // Storage is emptied completely before it is refilled, so a stack cannot block the place meant
  // for another.
  std::vector<Slot> stacks;
  for_each_storage_slot(*this, [&](Slot& slot) {
    if (!slot.empty()) stacks.push_back(slot);
    slot.clear();
    return false;
  });
  for (size_t j = 0; j < HOTBAR_SLOTS; ++j) {
    if (!types[j]) continue;
    // The first matching stack is taken and erased from the list, so a type listed twice needs two
    // stacks. A type that is not owned leaves its slot empty for now.
    auto found = std::find_if(stacks.begin(), stacks.end(), [&](const Slot& s) { return s.holds(*types[j]); });
    if (found == stacks.end()) continue;
    hotbar[j] = *found;
    stacks.erase(found);
  }
  std::vector<ItemCount> rest;
  for (const Slot& stack : stacks) {
    // The other stacks top up equal ones or take the first free slot, which may be a hotbar slot
    // whose wanted type was not found.
    uint32_t left = add_lossless(*stack.item, stack.count);
    if (left != 0) rest.emplace_back(*stack.item, left);
  }
  return rest;
}

uint64_t Inventory::armor_tiles() const {
  uint64_t tiles = 0;
  for (size_t i = 0; i < ARMOR_SLOTS; ++i) {
    const Slot& slot = armor[i];
    if (!slot.item || !slot.item->is_armor()) continue;
    QV_ASSERT(slot.item->a < items::MATERIAL_COUNT && "armour material out of range");
    // Each armour slot has 16 bits: a low byte of 1 for worn and the tile in the byte above.
    // Material 1 has tile 4, giving 0x0401, and in slot 1 it is shifted up by 16. Empty slots stay
    // 0.
    uint64_t pair = 1u | static_cast<uint64_t>(ARMOR_TILES[slot.item->a]) << 8;
    tiles |= pair << (16 * i);
  }
  return tiles;
}

// Produces the same layout as armor_tiles from one byte per slot, holding the material plus one,
// with 0 for nothing worn. Byte 3 means material 2, so tile 137 and the pair 0x8901. Bytes beyond
// the materials are skipped here instead of asserted.
uint64_t armor_tiles_of(uint32_t armour_bytes) {
  uint64_t tiles = 0;
  for (size_t i = 0; i < ARMOR_SLOTS; ++i) {
    const uint32_t worn = (armour_bytes >> (8 * i)) & 0xFFu;
    if (worn == 0 || worn > items::MATERIAL_COUNT) continue;
    uint64_t pair = 1u | static_cast<uint64_t>(ARMOR_TILES[worn - 1]) << 8;
    tiles |= pair << (16 * i);
  }
  return tiles;
}

float Inventory::armor_protection() const {
  float sum = 0.0f;
  for (const Slot& slot : armor) {
    if (!slot.item || !slot.item->is_armor()) continue;
    QV_ASSERT(slot.item->a < items::MATERIAL_COUNT && "armour material out of range");
    sum += ARMOR_VALUES[slot.item->a];
  }
  // The pieces add up, so two of material 2 give 0.10 + 0.10 = 0.20, and the cap bounds the sum.
  return std::min(sum, MAX_PROTECTION);
}

}  // namespace game::inventory
