// The App as a guest of a real loopback host: the creature snapshot and its easing,
// gifts into a full bag, stacks thrown through the host, chests, the sleep count and goal
// races as the host announces them; and a host App and a guest App playing together.
#include <gtest/gtest.h>

#include <cmath>

#include "fake_platform.hpp"
#include "game/block_rules.hpp"
#include "game/save.hpp"
#include "lan_fixture.hpp"
#include "main/lan_rules.hpp"
#include "main/play_rules.hpp"
#include "voxel/light.hpp"
#include "voxel/worldgen.hpp"

namespace {

using namespace app_test;
using app::Overlay;
using app::App;
using game::items::Item;
using net::protocol::Msg;
using net::session::HostEvent;

constexpr uint64_t SEED = 0x5151;
const Item STONE = Item::block(3);
const Item SWORD = Item::tool(game::items::Material::Iron, game::items::ToolKind::Sword);

struct Joining : ::testing::Test {
  AppFixture f{false, false};
  App& a = *f.app;
  std::optional<net::session::Host> h = quiet_host();
  voxel::world::EditMap host_edits;
  std::vector<HostEvent> events;

  void SetUp() override {
    ASSERT_TRUE(h);
    a.reset_world(SEED, false);
    a.in_world = true;
    std::optional<net::session::Guest2Host> link = join(h->port(), [&] { tick_host(); });
    ASSERT_TRUE(link);
    a.guest.emplace(std::move(*link));
  }
  // A message as the guest's reader hands it over: the next guest_tick handles it.
  void deliver(Msg msg) { a.guest->rx.channel.send({0, std::move(msg), std::nullopt}); }
  void tick_host() {
    for (HostEvent& e : h->tick(SEED, false, 0.0f, host_edits)) events.push_back(std::move(e));
  }
  // The host and the guest a frame each try, whichever side the condition waits on; dt is
  // the length of the guest's frames.
  template <class Pred>
  bool until(Pred pred, float dt = 0.0f) {
    return ticking_until(pred, [&] { tick_host(); }, [&] { a.guest_tick(dt); });
  }
  std::vector<HostEvent::DropItem> thrown() const {
    std::vector<HostEvent::DropItem> out;
    for (const HostEvent& e : events) {
      if (const auto* d = std::get_if<HostEvent::DropItem>(&e.kind)) out.push_back(*d);
    }
    return out;
  }
  std::vector<uint8_t> thrown_counts() const {
    std::vector<uint8_t> out;
    for (const HostEvent::DropItem& d : thrown()) out.push_back(d.count);
    return out;
  }
  // Every slot of the bag and the hotbar full, but for `free` items of `item` in bag slot 0.
  void fill_bag_but(Item item, uint32_t free) {
    for (auto& s : a.inventory.hotbar) s = {Item::block(9), 128};
    for (auto& s : a.inventory.bag) s = {Item::block(9), 128};
    if (free > 0) a.inventory.bag[0] = {item, item.stack_limit() - free};
  }
};

// Digs the block at (x, y, z) from two blocks to its +z side with a bare hand; false when
// it never broke.
bool dig(App& a, int32_t x, int32_t y, int32_t z) {
  a.player.position = {static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f - a.player.eye_height(),
                       static_cast<float>(z) + 2.5f};
  a.player.yaw = -1.5707964f;  // facing -z
  a.player.pitch = 0.0f;
  a.cursor_grabbed = true;
  a.attack = true;
  std::vector<game::modes::ModeMessage> messages;
  for (int i = 0; i < 400 && a.world.get_block(x, y, z) != std::optional<uint8_t>(0); ++i) a.attack_use(0.05f, messages);
  a.attack = false;
  a.attack_use(0.05f, messages);
  return a.world.get_block(x, y, z) == std::optional<uint8_t>(0);
}

// Apples from leaves are the host's to make: a guest's dig leaves none of its own, while
// the same cell dug without a host link drops one.
TEST_F(Joining, LeavesAGuestDigsDropNoLocalApple) {
  ASSERT_TRUE(game::block_rules::apple_falls(SEED, 2, 70, 2));
  a.world.chunks.emplace(voxel::chunk::ChunkPos::of_block(2, 2), voxel::chunk::Chunk());
  ASSERT_TRUE(a.world.set_block(2, 70, 2, 8));
  ASSERT_TRUE(dig(a, 2, 70, 2));
  EXPECT_TRUE(a.drops.empty());

  a.guest.reset();
  a.drops.clear();
  ASSERT_TRUE(a.world.set_block(2, 70, 2, 8));
  ASSERT_TRUE(dig(a, 2, 70, 2));
  ASSERT_EQ(a.drops.size(), 1u) << "the fixture digs where an apple falls";
  EXPECT_EQ(a.drops[0].item, Item::apple());
}

TEST_F(Joining, AGiftIntoAFullBagThrowsTheRestInStacksAndCountsInFull) {
  record_sounds(a);
  fill_bag_but(STONE, 60);
  a.mode = game::modes::GameMode::with_goal(0, 0.0f, 300, STONE);
  h->send_to_id(a.guest->id, Msg{Msg::Give{a.guest->id, game::save::item_id(STONE), 200}});
  ASSERT_TRUE(until([&] { return a.inventory.bag[0].count == 128; }));
  ASSERT_TRUE(until([&] { return thrown().size() == 2; }));
  EXPECT_EQ(thrown_counts(), (std::vector<uint8_t>{128, 12}));
  EXPECT_EQ(thrown()[0].item, game::save::item_id(STONE));
  EXPECT_TRUE(a.drops.empty()) << "the host makes the items";
  ASSERT_TRUE(a.toast);
  EXPECT_EQ(a.toast->text, "MEGTELT A TÁSKÁD!");
  EXPECT_EQ(count_of(sounds(a), 12), 1u);
  EXPECT_EQ(a.mode.goals[0].progress, 200u) << "the whole gift counts";
}

TEST_F(Joining, ToolsThatDoNotFitAreThrownOneByOne) {
  fill_bag_but(SWORD, 0);
  deliver(Msg{Msg::Give{a.guest->id, game::save::item_id(SWORD), 3}});
  a.guest_tick(0.0f);
  ASSERT_TRUE(until([&] { return thrown().size() == 3; }));
  EXPECT_EQ(thrown_counts(), (std::vector<uint8_t>{1, 1, 1}));
  EXPECT_EQ(thrown()[2].item, game::save::item_id(SWORD));
}

TEST_F(Joining, AThrownStackPastOneByteGoesAsSeveralMessages) {
  a.drop_items(STONE, 300);
  ASSERT_TRUE(until([&] { return thrown().size() == 2; }));
  EXPECT_EQ(thrown_counts(), (std::vector<uint8_t>{255, 45}));
  EXPECT_TRUE(a.drops.empty());
}

TEST_F(Joining, ASnapshotOfTheSameKindsIsEasedTowardAndAnotherLengthRebuilds) {
  a.animals.animals.assign(2, game::animals::Animal{});
  a.animals.animals[1].kind = game::animals::BUNNY;
  a.animals.animals[0].yaw = -3.0f;
  a.monsters.monsters.assign(1, game::monsters::Monster{});
  Msg::Entities snap{200.0f, {{10, 0, 0, 3.0f, 0}, {10, 0, 0, 0, 1}}, {{5, 6, 7, 0, 1}, {8, 9, 10, 0, 2}}};
  h->broadcast(Msg{snap});
  ASSERT_TRUE(until([&] { return a.animal_snapshot.size() == 2; }));
  EXPECT_FLOAT_EQ(a.day_clock, 200.0f);
  ASSERT_EQ(a.monsters.monsters.size(), 2u) << "another length: rebuilt at the snapshot";
  EXPECT_EQ(a.monsters.monsters[1].position, (std::array<float, 3>{8, 9, 10}));
  EXPECT_EQ(a.monsters.monsters[1].kind, game::monsters::GOBLIN);
  for (int i = 0; i < 3; ++i) a.guest_tick(1.0f / 60.0f);
  ASSERT_EQ(a.animals.animals.size(), 2u);
  const float left = (10.0f - a.animals.animals[0].position[0]) / 10.0f;
  EXPECT_NEAR(left, 0.50f, 0.01f) << "the same kinds in the same order are kept and eased";
  EXPECT_GT(a.animals.animals[0].walk_phase, 0.0f);
  EXPECT_LT(a.animals.animals[0].yaw, -3.0f) << "toward 3.0 the short way, through pi";

  snap.animals[1].kind = 2;  // another kind at one place rebuilds
  h->broadcast(Msg{snap});
  ASSERT_TRUE(until([&] { return a.animals.animals[1].kind == game::animals::SHEEP; }));
  EXPECT_FLOAT_EQ(a.animals.animals[0].position[0], 10.0f);
  EXPECT_FLOAT_EQ(a.animals.animals[0].walk_phase, 0.0f);
}

TEST_F(Joining, ChestsAndDropsComeFromTheHost) {
  a.open_chest_at(4, 100, 4);
  EXPECT_EQ(a.overlay, Overlay::Chest);
  EXPECT_EQ(a.chests.at({4, 100, 4}), app::ChestSlots{}) << "a placeholder until the host answers";
  EXPECT_FALSE(a.toast) << "the loot is the host's";
  ASSERT_TRUE(until([&] { return !events.empty() && std::holds_alternative<HostEvent::ChestSlot>(events.back().kind); }));
  const auto request = std::get<HostEvent::ChestSlot>(events.back().kind);
  EXPECT_EQ(request.slot, app::CHEST_REQUEST);
  EXPECT_EQ(request.x, 4);

  const app::ChestSlots loot = app::fill_loot(app::village_loot());
  h->broadcast(Msg{Msg::Chest{4, 100, 4, app::chest_wire(loot)}});
  h->broadcast(Msg{Msg::Drops{{{9, 1, 2, 3, game::save::item_id(STONE), 7}, {10, 1, 2, 3, 20, 7}}}});
  ASSERT_TRUE(until([&] { return !a.drops.empty(); }));
  EXPECT_EQ(a.chests.at({4, 100, 4}), loot);
  ASSERT_EQ(a.drops.size(), 1u) << "a record of no item is left out";
  EXPECT_EQ(a.drops[0].id, 9u);

  a.chests.at({4, 100, 4})[0].clear();
  a.sync_chest_slot(4, 100, 4, 0);
  a.sync_chest_slot(4, 100, 4, 1);
  ASSERT_TRUE(until([&] {
    size_t n = 0;
    for (const HostEvent& e : events) n += std::holds_alternative<HostEvent::ChestSlot>(e.kind) ? 1 : 0;
    return n == 3;
  }));
  const auto cleared = std::get<HostEvent::ChestSlot>(events[events.size() - 2].kind);
  EXPECT_EQ(cleared.item, app::NO_ITEM);
  EXPECT_EQ(cleared.count, 0u);
  const auto cake = std::get<HostEvent::ChestSlot>(events.back().kind);
  EXPECT_EQ(cake.item, game::save::item_id(Item::cake()));
  EXPECT_EQ(cake.count, 1u);
}

TEST_F(Joining, EditsFromTheHostOutsideTheHeightsAreDropped) {
  for (int32_t y : {-5, 256, 90}) h->broadcast(Msg{Msg::SetBlock{7000, y, 7000, 4}});
  ASSERT_TRUE(until([&] { return !a.edits.empty(); }));
  a.guest_tick(0.0f);
  EXPECT_EQ(a.edits.size(), 1u);
  EXPECT_EQ(a.edits.get(7000, 90, 7000), 4);
}

// A host world too big for one Welcome: the edits that follow it are the world the
// guest enters, taken as the Welcome's are. Nothing is heard or seen for each, and a
// loaded column they dig out is lit as one generated with them, once.
TEST_F(Joining, TheWorldAfterTheWelcomeIsTakenWithoutEffectsAndRelitOnce) {
  // The Welcome's edits far to the -x, ahead of every other column in the host's order.
  for (size_t i = 0; i < net::protocol::MAX_WELCOME_EDITS; ++i) {
    host_edits.set(-100000 + static_cast<int32_t>(i % 256), 10, static_cast<int32_t>(i / 256), 3);
  }
  // Then a pit dug out of the column at the origin, which the guest has loaded, and far
  // edits in columns it has not.
  std::vector<voxel::world::WorldEdit> pit, far;
  for (int32_t y = 40; y < 70; ++y) {
    for (int32_t x = 2; x < 14; ++x) {
      for (int32_t z = 2; z < 14; ++z) pit.push_back({x, y, z, 0});
    }
  }
  for (int32_t i = 0; i < 3000; ++i) far.push_back({50000 + i % 16, 20 + i / 16 % 100, 50000, 1});
  for (const auto& e : pit) host_edits.set(e.x, e.y, e.z, e.block);
  for (const auto& e : far) host_edits.set(e.x, e.y, e.z, e.block);
  const voxel::chunk::ChunkPos origin{0, 0};

  App& g = a;
  g.guest.reset();
  g.reset_world(SEED, false);
  g.in_world = true;
  g.world.chunks.insert_or_assign(origin, voxel::worldgen::generate_chunk(SEED, 0, 0));
  record_sounds(g);
  std::optional<net::session::Guest2Host> link = join(h->port(), [&] { tick_host(); });
  ASSERT_TRUE(link);
  g.guest.emplace(std::move(*link));
  for (const voxel::world::WorldEdit& e : host_edits.list()) {
    if (e.x < 0) g.edits.set(e.x, e.y, e.z, e.block);  // the Welcome's, as enter_joined_world takes them
  }
  g.streamer.dirty.clear();
  ASSERT_TRUE(until([&] { return g.edits.size() == host_edits.size() && g.relight_due.empty(); }));

  EXPECT_TRUE(g.edits.list() == host_edits.list()) << "the guest holds the host's cells";
  EXPECT_TRUE(g.guest->connected);
  EXPECT_TRUE(sounds(g).empty()) << "no sound for the world's own edits";
  EXPECT_TRUE(g.particles.particles.empty());
  voxel::chunk::Chunk expected = voxel::worldgen::generate_chunk(SEED, 0, 0);
  for (const auto& e : pit) expected.blocks[voxel::chunk::cell_index(e.x, e.y, e.z)] = e.block;
  voxel::light::init_chunk_light(expected);
  // Taken in alone, as the streamer takes a column in: lit on its own, then across its borders.
  voxel::world::World alone(SEED);
  alone.chunks.insert_or_assign(origin, std::move(expected));
  voxel::chunk::ChunkSet lit;
  voxel::light::merge_border_light(alone, 0, 0, lit);
  const voxel::chunk::Chunk& want = *alone.find(origin);
  const voxel::chunk::Chunk& column = *g.world.find(origin);
  EXPECT_TRUE(std::equal(column.blocks.get(), column.blocks.get() + voxel::chunk::CELL_COUNT, want.blocks.get()));
  EXPECT_TRUE(std::equal(column.light.get(), column.light.get() + voxel::chunk::CELL_COUNT, want.light.get()))
      << "lit as a column generated with its edits";
  EXPECT_TRUE(g.streamer.dirty.contains(origin)) << "and meshed again";
  EXPECT_FALSE(g.world.is_loaded(3125, 3125)) << "far columns are only recorded";
}

// While the window is hidden no frame is drawn, but a guest goes on taking what its host
// sends: the reader never stops, and the host never meets a guest that stopped reading.
TEST_F(Joining, AHiddenGuestKeepsTakingWhatArrivesAndDrawsWhenShown) {
  AppFixture& fx = f;
  fx.send(app::platform::Occluded{true});
  EXPECT_FALSE(fx.loop.wait) << "a guest's link is served while hidden";
  const uint8_t id = a.guest->id;
  int sent = 0;
  for (int round = 0; round < 200; ++round) {
    // A busy host's traffic: its creatures and thrown items every round, an edit, a gift.
    h->broadcast(Msg{Msg::Entities{10.0f, {{1, 80, 1, 0, 1}}, {}}});
    Msg::Drops list;
    list.drops.assign(1024, net::protocol::DropState{1, 1, 100, 1, game::save::item_id(STONE), 1});
    h->broadcast(Msg{std::move(list)});
    h->broadcast(Msg{Msg::SetBlock{9000 + round, 70, 9000, 4}});
    h->send_to_id(id, Msg{Msg::Give{id, game::save::item_id(STONE), 1}});
    ++sent;
    tick_host();
    ASSERT_TRUE(fx.loop.redraw);
    fx.loop.redraw = false;
    fx.send(app::platform::RedrawRequested{});
  }
  ASSERT_TRUE(eventually([&] {
    fx.loop.redraw = false;
    fx.send(app::platform::RedrawRequested{});
    return a.edits.size() == static_cast<size_t>(sent) && a.guest->waiting() == 0;
  }));
  EXPECT_TRUE(a.guest->connected);
  EXPECT_FLOAT_EQ(a.frame_time, 0.0f) << "nothing was drawn";
  EXPECT_EQ(a.edits.get(9199, 70, 9000), 4);

  fx.send(app::platform::Occluded{false});
  EXPECT_FALSE(fx.loop.wait);
  EXPECT_TRUE(fx.loop.redraw);
  fx.platform.clock += std::chrono::milliseconds(16);
  fx.send(app::platform::RedrawRequested{});
  EXPECT_GT(a.frame_time, 0.0f) << "the first frame once shown";

  // A link lost while hidden leaves the world, and the hidden title waits for events.
  fx.send(app::platform::Occluded{true});
  h.reset();
  ASSERT_TRUE(eventually([&] {
    fx.send(app::platform::RedrawRequested{});
    return !a.in_world;
  }));
  EXPECT_TRUE(fx.loop.wait);
}

// A host's list of thrown items is taken up to what a host keeps live: a full-size list
// would be drawn every frame.
TEST_F(Joining, AThrownItemListIsTakenUpToTheLiveLimit) {
  Msg::Drops list;
  for (uint32_t k = 0; k < net::protocol::MAX_DROPS; ++k) list.drops.push_back({k, 1, 100, 1, game::save::item_id(STONE), 1});
  deliver(Msg{std::move(list)});
  a.guest_tick(0.0f);
  ASSERT_EQ(a.drops.size(), app::MAX_LIVE_DROPS);
  EXPECT_EQ(a.drops.back().id, app::MAX_LIVE_DROPS - 1) << "the first of the list, in its order";
}

TEST_F(Joining, TheSleepCountIsShownOnlyInBed) {
  struct Case { bool in_bed; uint8_t sleepers, players; bool still_in_bed; const char* toast; } cases[] = {
      {true, 1, 2, true, "ALVÓK: 1/2 — VÁRUNK A TÖBBIEKRE"},
      {true, 0, 2, false, "JÓ REGGELT!"},
      {false, 0, 2, false, nullptr},
      {false, 1, 2, false, nullptr},
  };
  for (const Case& c : cases) {
    a.sleeping = c.in_bed;
    a.toast.reset();
    deliver(Msg{Msg::SleepState{c.sleepers, c.players}});
    a.guest_tick(0.0f);
    EXPECT_EQ(a.sleeping, c.still_in_bed);
    EXPECT_EQ(a.toast ? a.toast->text : "", c.toast ? c.toast : "") << int(c.sleepers);
  }

  a.sleeping = false;
  a.set_sleeping();
  ASSERT_TRUE(until([&] { return !events.empty() && std::holds_alternative<HostEvent::Sleep>(events.back().kind); }));
  EXPECT_TRUE(std::get<HostEvent::Sleep>(events.back().kind).sleeping);
  EXPECT_EQ(std::get<HostEvent::Sleep>(events.back().kind).id, a.guest->id) << "the host takes the sender's id";
}

TEST_F(Joining, TheHostStartsAndEndsTheRace) {
  deliver(Msg{Msg::GoalStart{20, 5, 300, 1}});
  a.guest_tick(0.0f);
  EXPECT_FALSE(a.race) << "a goal of no item is ignored";

  record_sounds(a);
  a.win_banner = app::WinBanner{"old", 0, 1.0f};
  deliver(Msg{Msg::GoalStart{game::save::item_id(STONE), 5, 300, 1}});
  a.guest_tick(0.0f);
  ASSERT_TRUE(a.race);
  ASSERT_EQ(a.mode.goals.size(), 1u);
  EXPECT_EQ(a.mode.goals[0].kind, 1);
  EXPECT_FLOAT_EQ(a.mode.goals[0].limit, 300.0f);
  EXPECT_EQ(a.mode.goals[0].target, 5u);
  EXPECT_EQ(a.mode.goals[0].item, STONE);
  EXPECT_EQ(a.chosen_prize, 1);
  EXPECT_FALSE(a.win_banner);
  EXPECT_EQ(a.toast->text, "VERSENY INDUL!");
  EXPECT_EQ(count_of(sounds(a), 5), 1u);

  // Reaching the goal only claims it: the host decides who was first.
  a.handle_mode_msgs({game::modes::GOAL_REACHED});
  EXPECT_TRUE(a.race);
  ASSERT_TRUE(until([&] { return !events.empty() && std::holds_alternative<HostEvent::GoalDone>(events.back().kind); }));

  deliver(Msg{Msg::GoalResult{0}});
  a.guest_tick(0.0f);
  EXPECT_FALSE(a.race);
  ASSERT_TRUE(a.win_banner);
  EXPECT_EQ(a.win_banner->text, "A GYŐZTES: JÁTÉKOS 1!");

  a.race = true;
  deliver(Msg{Msg::GoalResult{a.guest->id}});
  a.guest_tick(0.0f);
  EXPECT_EQ(a.win_banner->text, "GYŐZTÉL! TIÉD A NYEREMÉNY!");

  deliver(Msg{Msg::GoalStart{game::save::item_id(STONE), 3, 0, 0}});
  a.guest_tick(0.0f);
  EXPECT_EQ(a.mode.goals[0].kind, 0) << "no time limit";
  EXPECT_FLOAT_EQ(a.mode.goals[0].limit, 0.0f);
}

TEST(HostAndGuest, AGeneratedChestFirstOpenedByAGuestShowsTheHostsLoot) {
  AppFixture host_fixture{false, false}, guest_fixture{false, false};
  App& host = *host_fixture.app;
  App& guest = *guest_fixture.app;
  host.reset_world(SEED, false);
  host.in_world = true;
  host.host = quiet_host();
  ASSERT_TRUE(host.host);
  host.world.chunks.emplace(voxel::chunk::ChunkPos{0, 0}, voxel::chunk::Chunk());
  ASSERT_TRUE(host.world.set_block(3, 100, 3, voxel::block::CHEST));
  guest.reset_world(SEED, false);
  guest.in_world = true;
  std::optional<net::session::Guest2Host> link = join(host.host->port(), [&] { host.host_tick(0.0f); });
  ASSERT_TRUE(link);
  guest.guest.emplace(std::move(*link));

  auto tick_host = [&] { host.host_tick(0.0f); };
  auto tick_guest = [&] { guest.guest_tick(0.0f); };
  guest.open_chest_at(3, 100, 3);
  ASSERT_TRUE(ticking_until([&] { return host.chests.contains({3, 100, 3}); }, tick_host, tick_guest));
  const app::ChestSlots loot = app::fill_loot(app::loot_list(app::loot_kind(SEED, 3, 100, 3)));
  EXPECT_EQ(host.chests.at({3, 100, 3}), loot);
  ASSERT_TRUE(ticking_until([&] { return guest.chests.at({3, 100, 3}) == loot; }, tick_host, tick_guest));

  // The guest takes slot 0; the host's chest follows and the guest's copy agrees.
  guest.chests.at({3, 100, 3})[0].clear();
  guest.sync_chest_slot(3, 100, 3, 0);
  ASSERT_TRUE(ticking_until([&] { return host.chests.at({3, 100, 3})[0].empty(); }, tick_host, tick_guest));
}

}  // namespace
