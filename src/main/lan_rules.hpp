// The rules of the LAN exchange that need no App: records turned into wire records and
// back, the creature snapshot's rebuild test and easing, stacks split to one-byte counts,
// and the checks a host makes before it takes a guest's chest slot or thrown stack.
// Everything that arrives from another machine passes through here before the world sees it.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "game/animals.hpp"
#include "game/drops.hpp"
#include "game/inventory.hpp"
#include "game/items.hpp"
#include "game/monsters.hpp"
#include "net/protocol.hpp"

namespace app {

using ChestSlots = std::array<game::inventory::Slot, 27>;

constexpr uint8_t CHEST_REQUEST = 255;  // a slot index past the chest: "send me the chest"
constexpr uint16_t NO_ITEM = 0xFFFF;

// The item a 16-bit wire id stands for; none for unused ids and for air (the empty-slot
// marker 0xFFFF and every id that wraps onto block 0).
std::optional<game::items::Item> wire_item(uint16_t id);

// --- Creatures

net::protocol::EntityState entity_state(const game::animals::Animal& a);
net::protocol::EntityState entity_state(const game::monsters::Monster& m);
// A resting creature at a snapshot record; unknown kinds become a sheep or a goblin.
game::animals::Animal animal_from(const net::protocol::EntityState& e);
game::monsters::Monster monster_from(const net::protocol::EntityState& e);

// The snapshot a host sends: at most 255 of each list (the counts are one byte), in list
// order, so the counts always match the records.
net::protocol::Msg::Entities entities_message(float clock, std::span<const game::animals::Animal> animals,
                                              std::span<const game::monsters::Monster> monsters);

// Whether the local list must be rebuilt from a snapshot: another length, or another kind
// at any position.
bool needs_rebuild(std::span<const game::animals::Animal> local, std::span<const net::protocol::EntityState> snap);
bool needs_rebuild(std::span<const game::monsters::Monster> local, std::span<const net::protocol::EntityState> snap);

// The turn from yaw to target the short way, in (-pi, pi].
float yaw_step(float yaw, float target);
// The share of the way a creature covers toward its target in one frame: 1 - e^(-14 dt).
float ease_factor(float dt);
// Moves each creature toward its snapshot entry by factor f (lists of equal length only):
// position, yaw the short way, and the walk phase by 2.5 x the horizontal step.
void ease_animals(std::vector<game::animals::Animal>& local, std::span<const net::protocol::EntityState> snap,
                  float f);
void ease_monsters(std::vector<game::monsters::Monster>& local, std::span<const net::protocol::EntityState> snap,
                   float f);

// --- Dropped items

net::protocol::DropState drop_state(const game::drops::DroppedItem& d);  // count clamped to 255
// None for a record whose item id decodes to nothing or whose position is not finite.
std::optional<game::drops::DroppedItem> drop_from(const net::protocol::DropState& d);

// A guest's thrown stack as the host takes it: none unless the item decodes, the count is
// not 0 and both vectors are finite.
std::optional<game::drops::DroppedItem> thrown_from(uint16_t item, uint8_t count, std::array<float, 3> position,
                                                    std::array<float, 3> velocity);

// A count split into one-byte counts: 300 -> 255, 45. 0 gives nothing.
std::vector<uint8_t> byte_counts(uint32_t count);

// --- Chests

// The non-empty slots in slot order, as the wire carries a chest.
std::vector<net::protocol::SlotState> chest_wire(const ChestSlots& slots);
// The 27 slots of a received chest: records past slot 26, of count 0 or of an unknown
// item empty their slot (or change nothing); a later record for a slot wins.
ChestSlots chest_from_wire(std::span<const net::protocol::SlotState> records);
// The slot a guest's chest-slot message asks for: the decoded item with its count capped
// at the item's stack limit, or empty for count 0 or an unknown item.
game::inventory::Slot chest_slot_value(uint16_t item, uint32_t count);

}  // namespace app
