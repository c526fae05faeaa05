// The App as a host with real guests on the loopback: snapshots, the chests a newcomer
// gets, what the host takes from a guest (chest slots, edits, thrown stacks, goal
// claims), the sleep count, pickups by guests and the gifts they become.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>

#include "fake_platform.hpp"
#include "game/hud/goal_picker.hpp"
#include "game/save.hpp"
#include "game/time.hpp"
#include "lan_fixture.hpp"
#include "main/lan_rules.hpp"
#include "main/play_rules.hpp"
#include "voxel/structures.hpp"

namespace {

using namespace app_test;
using app::App;
using game::items::Item;
using net::protocol::Msg;

constexpr uint64_t HOST_SEED = 0x5151;
constexpr float NIGHT = 360.0f;
const Item HOST_STONE = Item::block(3);

struct Hosting : ::testing::Test {
  AppFixture f{false, false};
  App& a = *f.app;
  std::deque<net::session::Guest2Host> guests;
  std::map<const net::session::Guest2Host*, Heard> heard;  // by link

  void SetUp() override {
    a.reset_world(HOST_SEED, false);
    a.in_world = true;
    a.host = quiet_host();
    ASSERT_TRUE(a.host);
  }

  net::session::Guest2Host& add_guest() {
    std::optional<net::session::Guest2Host> link = join(a.host->port(), [&] { a.host_tick(0.0f); });
    EXPECT_TRUE(link) << "the loopback join failed";
    if (!link) throw std::runtime_error("no join");
    guests.push_back(std::move(*link));
    return guests.back();
  }
  // The host and every guest a frame each try, as each game ticks its own, whichever side
  // the condition waits on.
  template <class Pred>
  bool until(Pred pred) {
    return ticking_until(pred, [&] { a.host_tick(0.0f); }, [&] { tick_guests(); });
  }
  void tick_guests() {
    for (net::session::Guest2Host& g : guests) heard[&g].take(g.tick());
  }
  // Everything g sent before has been handled once the host shows this ping.
  void barrier(net::session::Guest2Host& g) {
    const size_t before = a.pings.size();
    g.send(Msg{Msg::Ping{0, 1.0f, 2.0f, 3.0f}});
    ASSERT_TRUE(until([&] { return a.pings.size() > before || a.pings.size() == 4; }));
  }
  // Everything the host sent g before has arrived once this gift is there.
  void marker(net::session::Guest2Host& g) {
    a.host->send_to_id(g.id, Msg{Msg::Give{g.id, 5, 1}});
    ASSERT_TRUE(until([&] { return !heard[&g].gifts.empty(); }));
    heard[&g].gifts.pop_back();
  }
  // The host again, on a clock the test steps a frame at a time.
  void host_on_stepped_clock(net::session::HostOptions options = {}) {
    options.announce = false;
    options.clock = [now = now] { return *now; };
    a.host = net::session::Host::open(0, false, std::move(options));
    ASSERT_TRUE(a.host);
  }
  // One host frame's exchange at 60 frames a second.
  void frame() {
    a.host_tick(FRAME);
    a.send_snapshots(FRAME);
    *now += std::chrono::microseconds(16667);
  }
  std::shared_ptr<net::clock::Instant> now = std::make_shared<net::clock::Instant>(std::chrono::hours(1));
  static constexpr float FRAME = 1.0f / 60.0f;
  // A loaded, empty column around block (x, z) of the host's world.
  void load_empty_column(int32_t x, int32_t z) {
    a.world.chunks.emplace(voxel::chunk::ChunkPos::of_block(x, z), voxel::chunk::Chunk());
  }
};

TEST_F(Hosting, SnapshotsRestartEveryFiftiethAndGoOnlyToGuests) {
  a.snapshot_timer = 0.0f;
  for (float expected : {0.05f, 0.02f, 0.05f, 0.02f}) {
    a.send_snapshots(0.03f);
    EXPECT_FLOAT_EQ(a.snapshot_timer, expected) << "restarts with or without guests";
  }

  net::session::Guest2Host& g = add_guest();
  a.animals.animals.assign(300, game::animals::Animal{});
  a.monsters.monsters.assign(2, game::monsters::Monster{});
  game::drops::DroppedItem heap;
  heap.id = 4;
  heap.count = 300;
  heap.item = HOST_STONE;
  a.drops = {heap};
  a.day_clock = 123.0f;
  a.send_snapshots(0.01f);
  marker(g);
  EXPECT_FALSE(heard[&g].snapshot) << "not due yet";
  a.send_snapshots(0.05f);
  ASSERT_TRUE(until([&] { return heard[&g].snapshot && heard[&g].drops; }));
  EXPECT_FLOAT_EQ(heard[&g].snapshot->clock, 123.0f);
  EXPECT_EQ(heard[&g].snapshot->animals.size(), 255u) << "a one-byte count, matching its records";
  EXPECT_EQ(heard[&g].snapshot->monsters.size(), 2u);
  ASSERT_EQ(heard[&g].drops->size(), 1u);
  EXPECT_EQ((*heard[&g].drops)[0].count, 255);
  EXPECT_EQ((*heard[&g].drops)[0].id, 4u);
}

TEST_F(Hosting, ANewcomerGetsEveryChestEmptyOnesToo) {
  a.chests[{1, 2, 3}] = app::fill_loot(app::village_loot());
  a.chests[{4, 5, 6}] = {};
  net::session::Guest2Host& g = add_guest();
  ASSERT_TRUE(until([&] { return heard[&g].chests.size() == 2; }));
  EXPECT_EQ(heard[&g].chests[0].x, 1);
  EXPECT_EQ(heard[&g].chests[0].slots, app::chest_wire(app::fill_loot(app::village_loot())));
  EXPECT_EQ(heard[&g].chests[1].x, 4);
  EXPECT_TRUE(heard[&g].chests[1].slots.empty());
}

TEST_F(Hosting, AChestSlotIsTakenOnlyForARealChest) {
  net::session::Guest2Host& g = add_guest();
  load_empty_column(1, 1);
  ASSERT_TRUE(a.world.set_block(1, 100, 1, voxel::block::CHEST)) << "a generated chest, never opened";
  a.edits.set(5000, 120, 5000, voxel::block::CHEST);  // placed by a player, in a column not loaded
  const uint16_t stone = game::save::item_id(HOST_STONE);
  struct Case { int32_t x, y, z; uint8_t slot; uint32_t count; bool taken; } cases[] = {
      {1, 100, 1, app::CHEST_REQUEST, 0, true},   // the request of a guest's first opening
      {2, 100, 2, app::CHEST_REQUEST, 0, false},  // air in a loaded column
      {2, 100, 2, 0, 5, false},
      {9000, 250, 9000, 0, 5, false},             // the generated terrain has none there
      {5000, 120, 5000, 4, 7, true},
      {1, 100, 1, 3, 100000, true},               // capped at the stack limit
      {1, 300, 1, 0, 5, false},
      {1, 100, 1, app::CHEST_REQUEST, 0, true},   // kept as it is, sent again
  };
  for (const Case& c : cases) g.send(Msg{Msg::ChestSlot{c.x, c.y, c.z, c.slot, stone, c.count}});
  barrier(g);
  marker(g);

  ASSERT_EQ(a.chests.size(), 2u) << "no chest appears where none stands";
  app::ChestSlots loot = app::fill_loot(app::loot_list(app::loot_kind(HOST_SEED, 1, 100, 1)));
  loot[3] = {HOST_STONE, 128};
  EXPECT_EQ(a.chests.at({1, 100, 1}), loot);
  app::ChestSlots placed{};
  placed[4] = {HOST_STONE, 7};
  EXPECT_EQ(a.chests.at({5000, 120, 5000}), placed) << "a placed chest starts empty";

  size_t taken = 0;
  for (const Case& c : cases) taken += c.taken ? 1 : 0;
  ASSERT_EQ(heard[&g].chests.size(), taken) << "every taken slot is broadcast, a request too";
  EXPECT_EQ(heard[&g].chests.back().slots, app::chest_wire(loot));
}

TEST_F(Hosting, AGeneratedChestGetsItsSettlementLootWhoeverOpensItFirst) {
  // The first village cell along a line of the seed's world.
  std::optional<std::pair<int32_t, int32_t>> village;
  for (int32_t x = 0; x < 20000 && !village; x += 8) {
    for (int32_t z = 0; z < 2000 && !village; z += 8) {
      if (voxel::structures::in_village(HOST_SEED, x, z) && !voxel::structures::in_city(HOST_SEED, x, z)) village = {{x, z}};
    }
  }
  ASSERT_TRUE(village) << "no village near the origin of this seed";
  const int32_t x = village->first, z = village->second;
  net::session::Guest2Host& g = add_guest();
  load_empty_column(x, z);
  ASSERT_TRUE(a.world.set_block(x, 120, z, voxel::block::CHEST));
  g.send(Msg{Msg::ChestSlot{x, 120, z, app::CHEST_REQUEST, 0, 0}});
  ASSERT_TRUE(until([&] { return a.chests.contains({x, 120, z}); }));
  EXPECT_EQ(a.chests.at({x, 120, z}), app::fill_loot(app::village_loot()));
}

TEST_F(Hosting, EditsOutsideTheWorldsHeightsAreDroppedAndOthersRecordedOnce) {
  net::session::Guest2Host& g = add_guest();
  for (int32_t y : {256, 300, -1, 100, 100}) g.send(Msg{Msg::SetBlock{7000, y, 7000, 4}});
  barrier(g);
  EXPECT_EQ(a.edits.size(), 1u);
  EXPECT_EQ(a.edits.get(7000, 100, 7000), 4);
}

TEST_F(Hosting, AGuestsThrownStackIsMadeByTheHostWhenItIsOne) {
  net::session::Guest2Host& g = add_guest();
  const uint16_t stone = game::save::item_id(HOST_STONE);
  a.next_drop_id = 0xFFFFFFFFu;
  g.send(Msg{Msg::DropItem{stone, 0, {1, 2, 3}, {0, 0, 0}}});
  g.send(Msg{Msg::DropItem{20, 5, {1, 2, 3}, {0, 0, 0}}});
  g.send(Msg{Msg::DropItem{app::NO_ITEM, 5, {1, 2, 3}, {0, 0, 0}}});
  g.send(Msg{Msg::DropItem{stone, 5, {1, 2, 3}, {0, 1, 0}}});
  g.send(Msg{Msg::DropItem{stone, 6, {1, 2, 3}, {0, 1, 0}}});
  barrier(g);
  ASSERT_EQ(a.drops.size(), 2u);
  EXPECT_EQ(a.drops[0].id, 0xFFFFFFFFu);
  EXPECT_EQ(a.drops[1].id, 1u) << "ids skip 0";
  EXPECT_EQ(a.drops[1].count, 6u);
  EXPECT_EQ(a.drops[0].position, (app::Vec3{1, 2, 3}));
}

// This process's resident memory in MiB, 0 when /proc cannot tell.
double resident_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0.0;
}

using WallClock = std::chrono::steady_clock;

double seconds_since(WallClock::time_point start) {
  return std::chrono::duration<double>(WallClock::now() - start).count();
}

// Real time only a broken exchange needs: the loops below count frames, and print their
// seconds as figures, which no test asserts.
constexpr double BROKEN_SECONDS = 300.0;

// One guest's burst of edits is served over many frames: the other guest's snapshots keep
// coming every few frames, and every edit is applied and relayed in the order it was sent.
// The watcher has everything of one frame before the next (a marker ends each), so its
// gaps count the host's frames, however slowly its reader runs.
TEST_F(Hosting, ABurstOfEditsNeitherStallsTheOtherGuestsSnapshotsNorLosesAnEdit) {
  // Far from the loaded world, each position twice: the second block must win.
  constexpr int32_t BURST = 100000, POSITIONS = BURST / 2;
  net::session::HostOptions options;
  options.new_cell_burst = POSITIONS;  // far past a player's pace of new cells: the shares are tested here
  host_on_stepped_clock(options);
  net::session::Guest2Host& flooder = add_guest();
  net::session::Guest2Host& watcher = add_guest();
  auto sent = [](int32_t i) {
    const int32_t p = i % POSITIONS;
    return voxel::world::WorldEdit{100000 + p % 500, 64, p / 500, static_cast<uint8_t>(i < POSITIONS ? 1 : 3)};
  };
  for (int32_t i = 0; i < BURST; ++i) {
    const voxel::world::WorldEdit e = sent(i);
    flooder.send(Msg{Msg::SetBlock{e.x, e.y, e.z, e.block}});
  }

  std::vector<voxel::world::WorldEdit> relayed;
  int frames = 0, last_snapshot_frame = 0, longest_gap_frames = 0;
  double longest_gap_wall = 0.0;
  WallClock::time_point last_snapshot_wall = WallClock::now();
  size_t most_edits_a_frame = 0;
  const WallClock::time_point start = WallClock::now();
  while (relayed.size() < static_cast<size_t>(BURST) && seconds_since(start) < BROKEN_SECONDS) {
    const size_t before = a.edits.size();
    frame();
    ++frames;
    most_edits_a_frame = std::max(most_edits_a_frame, a.edits.size() - before);
    a.host->send_to_id(watcher.id, Msg{Msg::Give{watcher.id, 5, 1}});
    bool snapshot = false;
    ASSERT_TRUE(eventually([&] {
      bool marker = false;
      for (const net::session::GuestEvent& e : watcher.tick()) {
        if (const auto* b = std::get_if<net::session::GuestEvent::SetBlock>(&e.kind)) {
          relayed.push_back({b->x, b->y, b->z, b->block});
        }
        snapshot = snapshot || std::holds_alternative<net::session::GuestEvent::Entities>(e.kind);
        marker = marker || std::holds_alternative<net::session::GuestEvent::Give>(e.kind);
      }
      return marker;
    }));
    if (snapshot) {
      longest_gap_frames = std::max(longest_gap_frames, frames - last_snapshot_frame);
      longest_gap_wall = std::max(longest_gap_wall, seconds_since(last_snapshot_wall));
      last_snapshot_frame = frames;
      last_snapshot_wall = WallClock::now();
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));  // for the flooder's reader
  }
  std::printf("burst of %d edits served in %d frames, %.2f s; longest gap between snapshots %d frames, %.3f s\n",
              BURST, frames, seconds_since(start), longest_gap_frames, longest_gap_wall);
  ASSERT_EQ(relayed.size(), static_cast<size_t>(BURST));
  for (int32_t i = 0; i < BURST; ++i) ASSERT_EQ(relayed[i], sent(i)) << "relayed in order, at " << i;
  for (int32_t i = POSITIONS; i < BURST; ++i) {
    const voxel::world::WorldEdit e = sent(i);
    ASSERT_EQ(a.edits.get(e.x, e.y, e.z), std::optional<uint8_t>(3)) << "applied in order, at " << i;
  }
  EXPECT_LE(most_edits_a_frame, 1024u) << "one guest's share of a frame";
  EXPECT_GT(frames, BURST / 1024) << "served over many frames";
  EXPECT_LT(longest_gap_frames * FRAME, 1.0f) << "the watcher waited for the whole burst";
  EXPECT_TRUE(a.host->remote_players().contains(flooder.id)) << "a burst that drains in time is no flood";
}

// A flood of thrown items: the guest's allowance makes few of them, the world keeps at most
// its limit, memory stays put, and a newcomer whose Hello comes once the flood is being
// served is welcomed before the flood's end: its turn does not wait behind it.
TEST_F(Hosting, AFloodOfThrownItemsKeepsMemoryBoundedAndANewGuestIsWelcomed) {
  host_on_stepped_clock();
  net::session::Guest2Host& flooder = add_guest();
  const double before_mib = resident_mib();
  const uint16_t stone = game::save::item_id(HOST_STONE);
  constexpr int BURST = 100000;
  // The newcomer's connection is taken before the flood, its Hello sent once the host
  // serves the flood: about a hundred frames of it are left then.
  std::optional<net::socket::TcpStream> newcomer =
      net::socket::TcpStream::connect(net::socket::Address::loopback_v4(a.host->port()), std::chrono::seconds(5));
  ASSERT_TRUE(newcomer);
  ASSERT_TRUE(until([&] { return a.host->pending_count() == 1; }));
  for (int i = 0; i < BURST; ++i) flooder.send(Msg{Msg::DropItem{stone, 1, {1, 2, 3}, {0, 0, 0}}});
  flooder.send(Msg{Msg::Ping{0, 1, 2, 3}});  // after the flood: served once the flood is
  int frames_to_serve = 0;
  const WallClock::time_point flood_start = WallClock::now();
  while (a.drops.empty() && seconds_since(flood_start) < BROKEN_SECONDS) {
    frame();
    ++frames_to_serve;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  ASSERT_FALSE(a.drops.empty()) << "the flood was never served";
  const Msg hello{Msg::Hello{net::protocol::PROTOCOL_VERSION, 0}};
  ASSERT_FALSE(hello.write_to(*newcomer));
  std::optional<net::socket::TcpStream> reading = newcomer->duplicate();
  ASSERT_TRUE(reading);
  std::thread drain([&reading] {
    while (std::holds_alternative<Msg>(Msg::read_from(*reading))) {
    }
  });

  int frames_to_join = 0;
  const WallClock::time_point join_start = WallClock::now();
  while (a.host->remote_players().size() < 2 && seconds_since(join_start) < BROKEN_SECONDS) {
    frame();
    ++frames_to_join;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  const double join_seconds = seconds_since(join_start);
  const bool welcomed = a.host->remote_players().size() == 2;
  const bool flood_served_first = !a.pings.empty();
  int flood_frames_left = 0;
  while (a.pings.empty() && flood_frames_left < 10000) {
    frame();
    ++flood_frames_left;
  }
  const double after_mib = resident_mib();
  newcomer->shutdown();
  drain.join();
  std::printf("newcomer welcomed after %d frames, %.3f s; flood served %d frames later; resident %.1f MiB -> %.1f MiB\n",
              frames_to_join, join_seconds, flood_frames_left, before_mib, after_mib);
  ASSERT_TRUE(welcomed) << "the newcomer was not welcomed";
  EXPECT_FALSE(flood_served_first) << "the welcome waited for the whole flood";
  ASSERT_FALSE(a.pings.empty()) << "the flood was never served";
  const float stepped = static_cast<float>(frames_to_serve + frames_to_join + flood_frames_left + 1) * FRAME;
  EXPECT_LE(a.drops.size(), static_cast<size_t>(256 + 64 * stepped + 1)) << "the guest's allowance";
  EXPECT_LE(a.drops.size(), app::MAX_LIVE_DROPS);
  if (before_mib > 0) {
    EXPECT_LT(after_mib - before_mib, 256.0) << "resident memory grew with the flood";
  }
}

// The world at its limit of thrown items, ids 1 up, all ten seconds old but one.
void fill_drops_to_the_limit(app::App& a, size_t oldest, float oldest_age) {
  a.drops.assign(app::MAX_LIVE_DROPS, game::drops::DroppedItem{});
  for (size_t i = 0; i < a.drops.size(); ++i) {
    a.drops[i].id = static_cast<uint32_t>(i + 1);
    a.drops[i].age = i == oldest ? oldest_age : 10.0f;
    a.drops[i].item = HOST_STONE;
  }
}

// The host's own throws are never refused: at the world's limit the oldest item goes.
TEST_F(Hosting, TheHostsOwnThrowAtTheLimitTakesTheOldestItemsPlace) {
  fill_drops_to_the_limit(a, 700, 300.0f);
  a.next_drop_id = 5000;
  a.drop_items(HOST_STONE, 3);
  ASSERT_EQ(a.drops.size(), app::MAX_LIVE_DROPS);
  EXPECT_EQ(a.drops.back().id, 5000u);
  EXPECT_EQ(a.drops.back().count, 3u);
  EXPECT_EQ(a.drops[700].id, 702u) << "the oldest one, 701, is gone";
}

// A guest's throw at the world's limit is kept the same way: the oldest item makes room.
TEST_F(Hosting, AGuestsThrowAtTheLimitTakesTheOldestItemsPlaceToo) {
  net::session::Guest2Host& g = add_guest();
  fill_drops_to_the_limit(a, 300, 250.0f);
  a.next_drop_id = 7000;
  const uint16_t stone = game::save::item_id(HOST_STONE);
  g.send(Msg{Msg::DropItem{stone, 4, {1, 2, 3}, {0, 0, 0}}});
  g.send(Msg{Msg::DropItem{stone, 5, {1, 2, 3}, {0, 0, 0}}});
  barrier(g);
  ASSERT_EQ(a.drops.size(), app::MAX_LIVE_DROPS);
  EXPECT_EQ(a.drops.back().id, 7001u);
  EXPECT_EQ(a.drops.back().count, 5u);
  EXPECT_EQ(a.drops[a.drops.size() - 2].id, 7000u);
  EXPECT_EQ(a.drops[300].id, 303u) << "the oldest, 301, went first, then the first of the equally old, 1";
}

TEST_F(Hosting, AGoalClaimCountsOnlyDuringARaceAndOnlyOnce) {
  net::session::Guest2Host& g = add_guest();
  g.send(Msg{Msg::GoalDone{0}});
  barrier(g);
  EXPECT_FALSE(a.win_banner) << "no race runs";

  a.race = true;
  a.mode = game::modes::GameMode::with_goal(0, 0.0f, 5, HOST_STONE);
  g.send(Msg{Msg::GoalDone{0}});
  barrier(g);
  ASSERT_TRUE(a.win_banner);
  EXPECT_EQ(a.win_banner->text, "A GYŐZTES: JÁTÉKOS " + std::to_string(g.id + 1) + "!");
  EXPECT_FALSE(a.race);
  EXPECT_TRUE(a.mode.goals[0].done);
  EXPECT_FLOAT_EQ(a.fireworks_left, 15.0f);
  marker(g);
  EXPECT_EQ(heard[&g].goal_result, g.id);

  a.win_banner.reset();
  heard[&g].goal_result.reset();
  g.send(Msg{Msg::GoalDone{0}});
  barrier(g);
  marker(g);
  EXPECT_FALSE(a.win_banner) << "the race is over";
  EXPECT_FALSE(heard[&g].goal_result);
}

TEST_F(Hosting, TwoOfThreeInBedCountAndTheHostSeesTheCount) {
  ASSERT_TRUE(game::time::DayCycle{NIGHT}.is_night());
  net::session::Guest2Host& g1 = add_guest();
  net::session::Guest2Host& g2 = add_guest();
  a.day_clock = NIGHT;
  a.sleeping = true;
  g1.send(Msg{Msg::Sleep{0, true}});
  ASSERT_TRUE(until([&] { return a.sleepers.contains(g1.id); }));
  ASSERT_TRUE(a.toast);
  EXPECT_EQ(a.toast->text, "ALVÓK: 2/3 — VÁRUNK A TÖBBIEKRE");
  EXPECT_FLOAT_EQ(a.day_clock, NIGHT);
  for (net::session::Guest2Host* g : {&g1, &g2}) {
    ASSERT_TRUE(until([&] { return heard[g].sleep_state.has_value(); }));
    EXPECT_EQ(heard[g].sleep_state->sleepers, 2);
    EXPECT_EQ(heard[g].sleep_state->players, 3);
  }

  a.sleeping = false;  // only a guest in bed: the count goes out, the host sees no toast
  a.toast.reset();
  heard[&g1].sleep_state.reset();
  a.host_check_sleep();
  EXPECT_FALSE(a.toast);
  ASSERT_TRUE(until([&] { return heard[&g1].sleep_state.has_value(); }));
  EXPECT_EQ(heard[&g1].sleep_state->sleepers, 1);
}

// With a guest in the world a bed only counts the host in: the night stays until all
// lie down, and the guest hears the count.
TEST_F(Hosting, ABedUsedWithAGuestJoinedKeepsTheNightAndSendsTheCount) {
  net::session::Guest2Host& g = add_guest();
  load_empty_column(2, 2);
  ASSERT_TRUE(a.world.set_block(2, 70, 2, 30));
  a.player.position = {2.5f, 70.5f - a.player.eye_height(), 4.5f};
  a.player.yaw = -1.5707964f;  // facing -z, at the bed
  a.player.pitch = 0.0f;
  a.day_clock = NIGHT;
  a.cursor_grabbed = true;
  a.use_held = true;
  std::vector<game::modes::ModeMessage> messages;
  a.attack_use(0.01f, messages);
  EXPECT_TRUE(a.sleeping);
  EXPECT_FLOAT_EQ(a.day_clock, NIGHT) << "the night ended while a guest was awake";
  ASSERT_TRUE(until([&] { return heard[&g].sleep_state.has_value(); }));
  EXPECT_EQ(heard[&g].sleep_state->sleepers, 1);
  EXPECT_EQ(heard[&g].sleep_state->players, 2);
}

TEST_F(Hosting, TheLastGuestLeavingAtNightBringsTheMorning) {
  add_guest();
  a.day_clock = NIGHT;
  a.sleeping = true;
  a.host_check_sleep();
  EXPECT_FLOAT_EQ(a.day_clock, NIGHT) << "the guest is awake";
  guests.clear();
  ASSERT_TRUE(until([&] { return a.host->remote_players().empty() && !a.sleeping; }));
  EXPECT_FLOAT_EQ(a.day_clock, 0.0f);
  ASSERT_TRUE(a.toast);
  EXPECT_EQ(a.toast->text, "JÓ REGGELT!");
}

TEST_F(Hosting, AGuestPicksUpOnlyOnceItsPoseArrivedAndTheGiftKeepsEveryItem) {
  net::session::Guest2Host& g = add_guest();
  game::drops::DroppedItem heap;
  heap.id = 1;
  heap.count = 300;
  heap.position = {0.0f, 0.5f, 0.0f};  // at the feet of a guest that still stands at the origin
  heap.age = 1.0f;
  heap.item = HOST_STONE;
  a.drops = {heap};
  std::vector<game::modes::ModeMessage> messages;
  a.simulate(0.01f, messages);
  ASSERT_EQ(a.drops.size(), 1u) << "a guest without a pose is nowhere";

  g.send(Msg{Msg::PlayerState{0, 0, a.drops[0].position[0], a.drops[0].position[1] - 0.5f, a.drops[0].position[2], 0, 0, 0}});
  ASSERT_TRUE(until([&] { return a.host->remote_players().at(g.id).posed; }));
  a.simulate(0.01f, messages);
  EXPECT_TRUE(a.drops.empty());
  ASSERT_TRUE(until([&] { return heard[&g].gifts.size() == 2; }));
  EXPECT_EQ(heard[&g].gifts[0].count, 255);
  EXPECT_EQ(heard[&g].gifts[1].count, 45);
  EXPECT_EQ(heard[&g].gifts[0].item, game::save::item_id(HOST_STONE));
}

TEST_F(Hosting, TheHostsGoalAndEditsGoToEveryGuest) {
  net::session::Guest2Host& g = add_guest();
  a.goal_choice = {0, 1, 2, 1};  // the first item, 5 of it, 600 s, the second prize
  a.start_goal();
  EXPECT_TRUE(a.race);
  a.send_edit(7, 100, 8, 4);
  std::vector<net::session::GuestEvent> got;
  ASSERT_TRUE(ticking_until([&] { return got.size() >= 2; }, [&] { a.host_tick(0.0f); }, [&] {
    for (net::session::GuestEvent& e : g.tick()) got.push_back(std::move(e));
  }));
  using E = net::session::GuestEvent;
  // The race's start first, then the edit made after it.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (E{E::GoalStart{game::save::item_id(game::hud::GOAL_ITEMS[0]), 5, 600, 1}}));
  EXPECT_EQ(got[1], (E{E::SetBlock{7, 100, 8, 4}}));
}

TEST_F(Hosting, QuickMessagesKeepThreeBannersAndFollowTheSetting) {
  record_sounds(a);
  for (uint8_t k = 0; k < 4; ++k) a.receive_quick(1, k);
  ASSERT_EQ(a.quick_banners.size(), 3u);
  EXPECT_EQ(a.quick_banners[0].message, 1) << "the oldest left";
  EXPECT_EQ(a.quick_banners[0].icon, a.remote_icon(1));
  EXPECT_FLOAT_EQ(a.quick_banners[2].seconds_left, 4.0f);
  EXPECT_EQ(count_of(sounds(a), 5), 4u);
  a.settings.quick_msgs = false;
  a.quick_banners.clear();
  a.receive_quick(1, 0);
  a.receive_ping(1.0f, 2.0f, 3.0f);
  EXPECT_TRUE(a.quick_banners.empty() && a.pings.empty());
  EXPECT_EQ(count_of(sounds(a), 5), 4u);
  a.settings.text_chat = false;
  a.receive_chat(1, "szia");
  EXPECT_TRUE(a.chat_lines.empty());
}

}  // namespace
