/*
 * Turns live creatures, dropped items and chest slots into wire records and back, through free
 * functions that keep no state between calls. Item ids that come in are decoded by wire_item, so
 * drops, throws and chest slots refuse the same ids. Creatures are matched to snapshot records by
 * list position alone, which is why needs_rebuild comes before easing: the ease functions do
 * nothing when the lengths differ. The templates below serve animals and monsters alike because
 * both types use the same field names.
 */
#include "main/lan_rules.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/save.hpp"
#include "voxel/block.hpp"

namespace app {

namespace {

using net::protocol::EntityState;

// Walk phase gained per block of horizontal travel: a step of 2 blocks adds 5.
constexpr double WALK_PER_BLOCK = 2.5;
// The most of one frame's move that counts as walking: farther is a jump to a new place.
constexpr double MAX_WALKED = 16.0;

// From `from` toward `to` by factor f in [0, 1]: never past either end, so never beyond
// the floats they are.
float eased(float from, float to, float f) {
  // Weighting both ends avoids the difference to - from, which can overflow a float. From 10 to 20
  // with f = 0.25 this gives 7.5 + 5 = 12.5.
  return static_cast<float>(static_cast<double>(from) * (1.0 - f) + static_cast<double>(to) * f);
}

bool finite3(const std::array<float, 3>& v) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

template <class Creature>
EntityState entity_of(const Creature& c) {
  return {c.position[0], c.position[1], c.position[2], c.yaw, c.kind};
}

// Kinds are compared index by index, so a change of order counts only where it puts another kind
// at some position. Two creatures of one kind that trade places pass the test and are then eased
// toward each other's places.
template <class Creature>
bool rebuild_of(std::span<const Creature> local, std::span<const EntityState> snap) {
  if (local.size() != snap.size()) return true;
  for (size_t i = 0; i < local.size(); ++i) {
    if (local[i].kind != snap[i].kind) return true;
  }
  return false;
}

template <class Creature>
void ease_of(std::vector<Creature>& local, std::span<const EntityState> snap, float f) {
  // The loop reads snap by the local index, so unequal lengths would run past its end.
  if (local.size() != snap.size()) return;
  for (size_t i = 0; i < local.size(); ++i) {
    Creature& c = local[i];
    const EntityState& t = snap[i];
    // In double: between two huge finite floats a difference or a square overflows a
    // float, and one infinite step would leave the creature NaN for good.
    const double old_x = c.position[0], old_z = c.position[2];
    c.position[0] = eased(c.position[0], t.x, f);
    c.position[1] = eased(c.position[1], t.y, f);
    c.position[2] = eased(c.position[2], t.z, f);
    const double dx = c.position[0] - old_x, dz = c.position[2] - old_z;
    // Height is left out, so a straight fall adds no walking. A step of 3 by 4 blocks is 5 long
    // and adds 12.5; a jump of 30 blocks counts as 16 and adds 40.
    c.walk_phase += static_cast<float>(WALK_PER_BLOCK * std::min(std::sqrt(dx * dx + dz * dz), MAX_WALKED));
    // The sum is not wrapped into one turn; yaw_step reduces the difference itself on the next
    // call.
    c.yaw += yaw_step(c.yaw, t.yaw) * f;
  }
}

template <class Creature>
std::vector<EntityState> capped(std::span<const Creature> list) {
  std::vector<EntityState> out;
  const size_t n = std::min(list.size(), net::protocol::MAX_ENTITIES);
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) out.push_back(entity_of(list[i]));
  return out;
}

}  // namespace

std::optional<game::items::Item> wire_item(uint16_t id) {
  const std::optional<game::items::Item> item = game::save::item_from_id(id);
  // High ids wrap onto block ids, and the empty-slot marker reads as air: neither is a
  // thing a player can hold.
  if (item && item->is_block() && item->a == voxel::block::AIR) return std::nullopt;
  return item;
}

EntityState entity_state(const game::animals::Animal& a) { return entity_of(a); }
EntityState entity_state(const game::monsters::Monster& m) { return entity_of(m); }

// The record carries only position, yaw and kind, so motion and timers get fixed starting values
// here.
game::animals::Animal animal_from(const EntityState& e) {
  game::animals::Animal a;
  a.position = {e.x, e.y, e.z};
  a.yaw = e.yaw;
  a.velocity = {0.0f, 0.0f, 0.0f};
  a.walk_phase = 0.0f;
  a.action_timer = 1.0f;
  a.react_timer = 0.0f;
  a.walking = false;
  a.kind = e.kind <= game::animals::BUNNY ? e.kind : game::animals::SHEEP;
  return a;
}

game::monsters::Monster monster_from(const EntityState& e) {
  game::monsters::Monster m;
  m.position = {e.x, e.y, e.z};
  m.yaw = e.yaw;
  m.velocity = {0.0f, 0.0f, 0.0f};
  m.walk_phase = 0.0f;
  m.kind = e.kind <= game::monsters::SPIDER ? e.kind : game::monsters::GOBLIN;
  // Read from m.kind, after the fallback above, so an unknown kind gets the goblin's 3 and not a
  // value for a kind that does not exist.
  m.health = m.kind == game::monsters::ZOMBIE ? 4.0f : 3.0f;
  m.attack_cooldown = 0.0f;
  m.hurt_timer = 0.0f;
  m.on_ground = false;
  return m;
}

net::protocol::Msg::Entities entities_message(float clock, std::span<const game::animals::Animal> animals,
                                              std::span<const game::monsters::Monster> monsters) {
  return {clock, capped(animals), capped(monsters)};
}

bool needs_rebuild(std::span<const game::animals::Animal> local, std::span<const EntityState> snap) {
  return rebuild_of(local, snap);
}
bool needs_rebuild(std::span<const game::monsters::Monster> local, std::span<const EntityState> snap) {
  return rebuild_of(local, snap);
}

float yaw_step(float yaw, float target) {
  // The difference of two finite floats always fits a double; in float it can overflow.
  constexpr double pi = std::numbers::pi;
  // fmod leaves a value strictly between -2 pi and 2 pi, so one correction of a full turn is
  // enough. From yaw 3 to target -3 the difference is -6, which becomes about 0.28: a short turn
  // across the seam.
  double d = std::fmod(static_cast<double>(target) - static_cast<double>(yaw), 2.0 * pi);
  if (d > pi) d -= 2.0 * pi;
  else if (d < -pi) d += 2.0 * pi;
  return static_cast<float>(d);
}

float ease_factor(float dt) { return 1.0f - std::exp(-14.0f * dt); }

void ease_animals(std::vector<game::animals::Animal>& local, std::span<const EntityState> snap, float f) {
  ease_of(local, snap, f);
}
void ease_monsters(std::vector<game::monsters::Monster>& local, std::span<const EntityState> snap, float f) {
  ease_of(local, snap, f);
}

net::protocol::DropState drop_state(const game::drops::DroppedItem& d) {
  // The count is clamped before the cast, since a bare cast would turn 300 into 44.
  return {d.id, d.position[0], d.position[1], d.position[2], game::save::item_id(d.item),
          static_cast<uint8_t>(std::min<uint32_t>(d.count, 255))};
}

std::optional<game::drops::DroppedItem> drop_from(const net::protocol::DropState& d) {
  const std::optional<game::items::Item> item = wire_item(d.item);
  if (!item) return std::nullopt;
  game::drops::DroppedItem out;
  out.id = d.id;
  out.count = d.count;
  out.position = {d.x, d.y, d.z};
  if (!finite3(out.position)) return std::nullopt;
  out.item = *item;
  return out;
}

// The id is left at its default, as a throw brings none with it.
std::optional<game::drops::DroppedItem> thrown_from(uint16_t item, uint8_t count, std::array<float, 3> position,
                                                    std::array<float, 3> velocity) {
  const std::optional<game::items::Item> decoded = wire_item(item);
  if (!decoded || count == 0 || !finite3(position) || !finite3(velocity)) return std::nullopt;
  game::drops::DroppedItem out;
  out.count = count;
  out.position = position;
  out.velocity = velocity;
  out.item = *decoded;
  return out;
}

std::vector<uint8_t> byte_counts(uint32_t count) {
  std::vector<uint8_t> out;
  // The test is strictly greater, so 255 gives one full byte and 510 gives two, with no trailing
  // 0.
  for (; count > 255; count -= 255) out.push_back(255);
  if (count > 0) out.push_back(static_cast<uint8_t>(count));
  return out;
}

std::vector<net::protocol::SlotState> chest_wire(const ChestSlots& slots) {
  std::vector<net::protocol::SlotState> out;
  for (size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].empty()) continue;
    // The index travels with the slot, so the gaps left by skipped empty slots can be restored on
    // arrival.
    out.push_back({static_cast<uint8_t>(i), game::save::item_id(*slots[i].item), slots[i].count});
  }
  return out;
}

ChestSlots chest_from_wire(std::span<const net::protocol::SlotState> records) {
  ChestSlots slots{};
  for (const net::protocol::SlotState& r : records) {
    if (r.slot >= slots.size()) continue;
    const std::optional<game::items::Item> item = r.count == 0 ? std::nullopt : wire_item(r.item);
    // An unusable record still writes its slot: a good record for slot 3 followed by one of count
    // 0 for slot 3 leaves it empty.
    slots[r.slot] = item ? game::inventory::Slot{*item, r.count} : game::inventory::Slot{};
  }
  return slots;
}

game::inventory::Slot chest_slot_value(uint16_t item, uint32_t count) {
  const std::optional<game::items::Item> decoded = count == 0 ? std::nullopt : wire_item(item);
  if (!decoded) return {};
  return {*decoded, std::min(count, decoded->stack_limit())};
}

}  // namespace app
