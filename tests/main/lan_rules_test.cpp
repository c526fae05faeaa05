// The LAN exchange's rules without an App: record conversions both ways, the snapshot's
// rebuild test and easing, one-byte counts, and what a host takes from a guest.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>

#include "game/save.hpp"
#include "main/lan_rules.hpp"

namespace {

using game::items::Item;
using net::protocol::EntityState;
using net::protocol::SlotState;
using Vec3 = std::array<float, 3>;

// Stands for a coordinate that is not a number, which must be refused wherever a record becomes a
// dropped item.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// The stackable item of these tests: a chest slot holds up to 128 of it, but only one of the sword
// below.
const Item RULES_STONE = Item::block(3);
const Item RULES_SWORD = Item::tool(game::items::Material::Iron, game::items::ToolKind::Sword);

// yaw_step returns the signed turn from the first yaw to the second, brought into half a turn
// either way. From -3 to 3 the plain difference is 6; taking off a whole turn leaves about -0.28,
// a small turn backwards through pi.
TEST(LanRules, YawTurnsTheShortWay) {
  struct Case { float yaw, target, step; } cases[] = {
      {-3.0f, 3.0f, 6.0f - 2.0f * 3.14159265f},  // through pi, not through 0
      {3.0f, -3.0f, 2.0f * 3.14159265f - 6.0f},
      {0.0f, 1.0f, 1.0f},
      {0.0f, 4.0f, 4.0f - 2.0f * 3.14159265f},
      {0.0f, -4.0f, 2.0f * 3.14159265f - 4.0f},
      {1.0f, 1.1f + 6.0f * 3.14159265f, 0.1f},  // whole turns count for nothing
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(app::yaw_step(c.yaw, c.target), c.step, 1e-4f) << c.yaw << " -> " << c.target;
  }
}

// Each frame closes a share of the remaining gap, so the gaps multiply: three frames of 1/60 s
// leave exp(-14 * 0.05), about 0.497 of the 10 units. Because the share comes from the frame time,
// other frame rates ease at the same pace.
TEST(LanRules, EasingHalvesTheGapInAFiftiethAtSixtyFrames) {
  std::vector<game::animals::Animal> local(1);
  local[0].position = {0.0f, 0.0f, 0.0f};
  local[0].yaw = -3.0f;
  // The record's fields are x, y, z, yaw and kind: 10 units away along x, and a yaw of 3.0 that
  // lies just across pi from the local -3.0.
  const std::vector<EntityState> snap{{10.0f, 0.0f, 0.0f, 3.0f, 0}};
  for (int i = 0; i < 3; ++i) app::ease_animals(local, snap, app::ease_factor(1.0f / 60.0f));
  const float gap = 10.0f - local[0].position[0];
  EXPECT_NEAR(gap / 10.0f, std::exp(-14.0f * 0.05f), 1e-4f);
  EXPECT_NEAR(gap / 10.0f, 0.50f, 0.01f);
  EXPECT_LT(local[0].yaw, -3.0f) << "turned toward -pi, the short way to 3.0";
  // The walk animation advances with the distance covered, 2.5 per unit: about 5.03 units moved
  // give a phase near 12.6.
  EXPECT_NEAR(local[0].walk_phase, 2.5f * local[0].position[0], 1e-4f);

  // Two monsters against a single record: easing pairs the lists by index, so with different
  // lengths it must move nothing at all.
  std::vector<game::monsters::Monster> monsters(2);
  app::ease_monsters(monsters, snap, 0.5f);  // other lengths wait for the next rebuild
  EXPECT_EQ(monsters[0].position, (Vec3{0.0f, 0.0f, 0.0f}));
}

// Huge but finite values from a host pass every finiteness check: the easing toward them
// must stay finite, however far apart two snapshots are.
TEST(LanRules, EasingBetweenHugeFiniteSnapshotsStaysFinite) {
  // The difference between MAX and -MAX is too large for a float and becomes infinity, so easing
  // that simply subtracts the two ends would fail these rows.
  constexpr float MAX = std::numeric_limits<float>::max();
  struct Case { const char* name; EntityState first, second; } cases[] = {
      {"yaws of opposite huge values", {0, 0, 0, -3e38f, 0}, {0, 0, 0, 3e38f, 0}},
      {"the largest yaws", {0, 0, 0, -MAX, 0}, {0, 0, 0, MAX, 0}},
      {"a jump to x 1e21", {0, 0, 0, 0, 0}, {1e21f, 0, 0, 0, 0}},
      {"from one end of the floats to the other", {-MAX, -MAX, -MAX, 0, 0}, {MAX, MAX, MAX, 0, 0}},
      {"both far on one side", {MAX, 0, MAX, 0, 0}, {0.5f * MAX, 0, -MAX, 0, 0}},
  };
  for (const Case& c : cases) {
    // The creature starts exactly on the first record, so the first step already spans the whole
    // distance.
    std::vector<game::animals::Animal> local{app::animal_from(c.first)};
    const std::vector<EntityState> first{c.first}, second{c.second};
    for (int i = 0; i < 120; ++i) {
      // The target changes sides every frame, beginning with the far one, which keeps the gap huge
      // for all 120 steps instead of letting it shrink.
      app::ease_animals(local, i % 2 == 0 ? second : first, app::ease_factor(1.0f / 60.0f));
    }
    const game::animals::Animal& a = local[0];
    EXPECT_TRUE(std::isfinite(a.yaw)) << c.name;
    EXPECT_TRUE(std::isfinite(a.walk_phase)) << c.name;
    for (float p : a.position) EXPECT_TRUE(std::isfinite(p)) << c.name;
    // The turn must be bounded as well as finite. The limit lies slightly above pi to leave room
    // for float rounding.
    const float step = app::yaw_step(c.first.yaw, c.second.yaw);
    EXPECT_TRUE(std::isfinite(step) && std::abs(step) <= 3.1416f) << c.name;
  }
}

// A snapshot can be eased into the local list only while both have the same length and the same
// kind at each index; otherwise the list has to be made anew. Positions play no part in the test.
TEST(LanRules, ASnapshotRebuildsOnAnotherLengthOrKind) {
  std::vector<game::animals::Animal> animals(2);
  // The other animal keeps its default kind, which the first row matches with 0; the sheep is
  // matched by 2.
  animals[1].kind = game::animals::SHEEP;
  struct Case { std::vector<EntityState> snap; bool rebuild; } cases[] = {
      {{{1, 2, 3, 0, 0}, {4, 5, 6, 0, 2}}, false},
      {{{1, 2, 3, 0, 0}}, true},
      {{{1, 2, 3, 0, 0}, {4, 5, 6, 0, 1}}, true},
      {{{1, 2, 3, 0, 0}, {4, 5, 6, 0, 7}}, true},  // an unknown kind never matches a sheep
  };
  for (const Case& c : cases) EXPECT_EQ(app::needs_rebuild(animals, c.snap), c.rebuild) << c.snap.size();
}

// A kind byte above 2 is taken as 2, so 9 and 255 still give a valid animal and monster. A
// monster's health is not in the record and follows from its kind: 4 for kind 0, 3 for the others.
TEST(LanRules, CreaturesFromRecords) {
  struct Case { uint8_t wire, animal, monster; float health; } cases[] = {
      {0, 0, 0, 4.0f}, {1, 1, 1, 3.0f}, {2, 2, 2, 3.0f}, {9, 2, 2, 3.0f}, {255, 2, 2, 3.0f}};
  for (const Case& c : cases) {
    const EntityState e{1.0f, 2.0f, 3.0f, 0.5f, c.wire};
    const game::animals::Animal a = app::animal_from(e);
    EXPECT_EQ(a.kind, c.animal);
    EXPECT_EQ(a.position, (Vec3{1.0f, 2.0f, 3.0f}));
    EXPECT_FLOAT_EQ(a.action_timer, 1.0f);
    const game::monsters::Monster m = app::monster_from(e);
    EXPECT_EQ(m.kind, c.monster);
    EXPECT_FLOAT_EQ(m.health, c.health) << int(c.wire);
    EXPECT_FALSE(m.on_ground);
    // Going back to a record gives the kind the monster really has, so a 9 that came in goes out
    // as 2.
    EXPECT_EQ(app::entity_state(m), (EntityState{1.0f, 2.0f, 3.0f, 0.5f, c.monster}));
  }
}

// A list's length must fit one byte. Of 300 animals the first 255 are kept; sending them all under
// a byte count would announce 300 - 256 = 44.
TEST(LanRules, EntitiesCarryAtMost255OfEachListWithMatchingCounts) {
  std::vector<game::animals::Animal> animals(300);
  // Each animal's x is its index, so the record itself tells which animal it came from.
  for (size_t i = 0; i < animals.size(); ++i) animals[i].position[0] = static_cast<float>(i);
  std::vector<game::monsters::Monster> monsters(3);
  const net::protocol::Msg::Entities e = app::entities_message(12.5f, animals, monsters);
  ASSERT_EQ(e.animals.size(), 255u);
  EXPECT_EQ(e.monsters.size(), 3u);
  EXPECT_FLOAT_EQ(e.animals[254].x, 254.0f) << "the first ones, in list order";
  const net::protocol::Msg msg{e};
  // Encoding and decoding again shows that the counts written agree with the records that follow
  // them.
  const std::optional<net::protocol::Msg> back = net::protocol::Msg::decode(msg.encode());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, msg);
}

// An id that names no usable item gives an empty result instead of some substitute. Id 20 serves
// as such an id in the tests below too.
TEST(LanRules, WireItemsLeaveOutAirAndUnusedIds) {
  struct Case { uint16_t id; bool known; } cases[] = {
      {0, false}, {20, false}, {0xFFFF, false}, {256, false}, {256 + 3, true}, {game::save::item_id(RULES_SWORD), true}};
  for (const Case& c : cases) EXPECT_EQ(app::wire_item(c.id).has_value(), c.known) << c.id;
}

// Id, position, item and count travel; velocity and age do not, so the item comes back at rest and
// with age 0. A count of 300 is sent as 255, the most its byte can hold.
TEST(LanRules, DroppedItemsBothWays) {
  game::drops::DroppedItem d;
  d.id = 7;
  d.count = 300;
  d.position = {1.0f, 2.0f, 3.0f};
  d.velocity = {4.0f, 5.0f, 6.0f};
  d.age = 9.0f;
  d.item = RULES_STONE;
  const net::protocol::DropState s = app::drop_state(d);
  EXPECT_EQ(s, (net::protocol::DropState{7, 1.0f, 2.0f, 3.0f, game::save::item_id(RULES_STONE), 255}));
  const std::optional<game::drops::DroppedItem> back = app::drop_from(s);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->count, 255u);
  EXPECT_EQ(back->velocity, (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
  EXPECT_FLOAT_EQ(back->age, 0.0f);
  EXPECT_FALSE(app::drop_from({1, 0, 0, 0, 20, 1})) << "no item";
  EXPECT_FALSE(app::drop_from({1, NaN, 0, 0, 259, 1})) << "no place";
}

// A throw is refused whole if the count is 0, the item is unknown, or any part of its position or
// velocity is not finite; nothing is repaired.
TEST(LanRules, AThrownStackIsTakenOnlyWhenItIsOne) {
  const uint16_t stone = game::save::item_id(RULES_STONE);
  struct Case { uint16_t item; uint8_t count; std::array<float, 3> p, v; bool taken; } cases[] = {
      {stone, 5, {1, 2, 3}, {0, 1, 0}, true},
      {stone, 0, {1, 2, 3}, {0, 1, 0}, false},
      {20, 5, {1, 2, 3}, {0, 1, 0}, false},
      {stone, 5, {NaN, 2, 3}, {0, 1, 0}, false},
      {stone, 5, {1, 2, 3}, {0, std::numeric_limits<float>::infinity(), 0}, false},
  };
  for (const Case& c : cases) {
    const auto d = app::thrown_from(c.item, c.count, c.p, c.v);
    EXPECT_EQ(d.has_value(), c.taken) << int(c.count) << " of " << c.item;
    if (d) {
      EXPECT_EQ(d->count, c.count);
    }
  }
}

// Full parts of 255 come first and the rest last: 600 becomes 255, 255 and 90. A rest of 0 is left
// out, so 510 gives two parts and 0 gives none.
TEST(LanRules, CountsSplitIntoBytesWithoutLoss) {
  struct Case { uint32_t count; std::vector<uint8_t> parts; } cases[] = {
      {0, {}}, {1, {1}}, {255, {255}}, {256, {255, 1}}, {300, {255, 45}}, {510, {255, 255}}, {600, {255, 255, 90}}};
  for (const Case& c : cases) EXPECT_EQ(app::byte_counts(c.count), c.parts) << c.count;
}

// Only filled slots are sent, each with its index, item id and count, so slots missing from the
// list come back empty.
TEST(LanRules, ChestsBothWays) {
  app::ChestSlots slots{};
  slots[0] = {RULES_STONE, 12};
  slots[26] = {RULES_SWORD, 1};
  const std::vector<SlotState> wire = app::chest_wire(slots);
  const std::vector<SlotState> expected{{0, game::save::item_id(RULES_STONE), 12}, {26, game::save::item_id(RULES_SWORD), 1}};
  EXPECT_EQ(wire, expected);
  EXPECT_EQ(app::chest_from_wire(wire), slots);

  const uint16_t stone = game::save::item_id(RULES_STONE);
  // Slot indexes run from 0 to 26. Records past the end are dropped, and those with no count or an
  // unknown item leave their slot empty, without spoiling the valid ones beside them.
  const std::vector<SlotState> odd{{3, stone, 5}, {27, stone, 5}, {255, stone, 5},  // past the chest
                                   {4, stone, 0}, {5, 20, 9},                         // emptied
                                   {6, stone, 1}, {6, stone, 2}};                     // the later wins
  app::ChestSlots want{};
  want[3] = {RULES_STONE, 5};
  want[6] = {RULES_STONE, 2};
  EXPECT_EQ(app::chest_from_wire(odd), want);

  // A record for slot 27 must not be written just past the chest: the chest is made in
  // place right before a canary (the sanitizer build watches the stack as well).
  struct Guarded {
    // The slots must stay directly before the canary, because a write to index 27 lands on
    // whatever follows the array.
    app::ChestSlots slots;
    uint64_t canary;
  } guarded{};
  guarded.canary = 0x5AFEC0DE5AFEC0DEu;
  const std::vector<SlotState> past{{27, stone, 5}};
  // Built straight into the guarded memory. A plain assignment would copy a finished chest, and a
  // stray write would have hit some temporary instead of the canary.
  new (&guarded.slots) app::ChestSlots(app::chest_from_wire(past));
  EXPECT_EQ(guarded.canary, 0x5AFEC0DE5AFEC0DEu) << "slot 27 was written past the chest";
  EXPECT_EQ(guarded.slots, app::ChestSlots{});
}

// The count arrives as a wide number and is cut to the item's own limit: 100000 stones become 128
// and 3 swords become 1. A count of 0, NO_ITEM or an unknown id gives the empty slot, whatever the
// other value says.
TEST(LanRules, AGuestsChestSlotIsCappedAtTheStackLimit) {
  struct Case { uint16_t item; uint32_t count; game::inventory::Slot slot; } cases[] = {
      {game::save::item_id(RULES_STONE), 12, {RULES_STONE, 12}},
      {game::save::item_id(RULES_STONE), 100000, {RULES_STONE, 128}},
      {game::save::item_id(RULES_SWORD), 3, {RULES_SWORD, 1}},
      {game::save::item_id(RULES_STONE), 0, {}},
      {app::NO_ITEM, 0, {}},
      {app::NO_ITEM, 5, {}},
      {20, 5, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(app::chest_slot_value(c.item, c.count), c.slot) << c.item << " x" << c.count;
}

}  // namespace
