#include "net/host.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <limits>
#include <map>
#include <thread>

#include "session_support.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using net::protocol::Msg;
using net::session::HostEvent;
using net::session::Joined;
using net::session::JoinError;
using net::testing::HostTest;
using net::testing::poll_until;
using net::testing::RawClient;

uint8_t joined_id(const std::variant<Joined, JoinError>& result) {
  const auto* joined = std::get_if<Joined>(&result);
  return joined ? joined->link.id : 0;
}

std::optional<uint8_t> rejected(const std::variant<Joined, JoinError>& result) {
  const auto* error = std::get_if<JoinError>(&result);
  if (!error) return std::nullopt;
  const auto* reject = std::get_if<JoinError::Rejected>(&error->kind);
  return reject ? std::optional<uint8_t>(reject->reason) : std::nullopt;
}

// Ticks a guest until `done`, for at most a few seconds.
template <typename Done>
bool guest_until(Joined& guest, Done done) {
  return poll_until(done, [&] { guest.link.tick(); });
}

TEST_F(HostTest, ThreeGuestsJoinAFourthIsToldTheWorldIsFullAndIdsAreNotReused) {
  open();
  edits.set(5, 6, 7, 8);
  Joined first = join_ok(0x111);
  Joined second = join_ok(0x222);
  Joined third = join_ok(0x333);
  EXPECT_EQ(first.link.id, 1);
  EXPECT_EQ(second.link.id, 2);
  EXPECT_EQ(third.link.id, 3);
  EXPECT_EQ(first.seed, 42u);
  EXPECT_TRUE(first.adventure);
  EXPECT_EQ(first.clock, 100.0f);
  EXPECT_EQ(first.edits, (std::vector<voxel::world::WorldEdit>{{5, 6, 7, 8}}));
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2], (HostEvent{HostEvent::Joined{3}}));
  EXPECT_EQ(host->remote_players().at(2).look, 0x222u);

  EXPECT_EQ(rejected(join()), 2);  // spends id 4

  { Joined leaving = std::move(second); }
  ASSERT_TRUE(pump_until([&] { return count_left() == 1; }));
  EXPECT_FALSE(host->remote_players().contains(2));
  uint8_t next = joined_id(join());
  EXPECT_EQ(next, 5) << "the freed id 2 must not come back before the counter wraps";
}

TEST_F(HostTest, AnotherProtocolVersionIsToldSoEvenWhenTheWorldIsFull) {
  open();
  Joined a = join_ok(), b = join_ok(), c = join_ok();
  RawClient old = raw();
  ASSERT_TRUE(pump_until([&] { return host->pending_count() == 1; }));
  old.send(Msg{Msg::Hello{3, 0}});
  ASSERT_TRUE(pump_until([&] { return host->pending_count() == 0; }));
  auto reply = old.read();
  ASSERT_TRUE(std::holds_alternative<Msg>(reply));
  EXPECT_EQ(std::get<Msg>(reply), (Msg{Msg::Reject{1}}));
  EXPECT_TRUE(old.closed_silently());
}

TEST_F(HostTest, AConnectionThatDoesNotStartWithHelloIsClosedUnheard) {
  open();
  Joined guest = join_ok();
  RawClient rude = raw();
  ASSERT_TRUE(pump_until([&] { return host->pending_count() == 1; }));
  rude.send(Msg{Msg::SetBlock{1, 2, 3, 4}});
  ASSERT_TRUE(pump_until([&] { return host->pending_count() == 0; }));
  EXPECT_TRUE(rude.closed_silently());
  tick();
  EXPECT_EQ(events.size(), 1u);  // the guest's Joined only
  EXPECT_TRUE(guest.link.tick().empty());
}

TEST_F(HostTest, RelaysUseTheSendersIdAndReportWhatTheApplicationTakes) {
  open();
  Joined a = join_ok(), b = join_ok();
  events.clear();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<Msg> sent = {
      Msg{Msg::PlayerState{7, 0x54321, 1.5f, 70.0f, -2.5f, 0.25f, -0.5f, 0x01020304}},
      Msg{Msg::SetBlock{10, 20, 30, 4}},
      Msg{Msg::QuickMsg{9, 3}},
      Msg{Msg::Chat{9, "helló"}},
      Msg{Msg::Ping{9, 1.0f, 2.0f, 3.0f}},
      Msg{Msg::Sleep{9, true}},
      Msg{Msg::DropItem{260, 2, {1, 2, 3}, {0, 1, 0}}},
      Msg{Msg::ChestSlot{4, 5, 6, 26, 0xFFFF, 0}},
      Msg{Msg::GoalDone{9}},
      // The host's own kinds, from a guest: dropped.
      Msg{Msg::Entities{1.0f, {{1, 2, 3, 4, 5}}, {}}},
      Msg{Msg::GoalResult{2}},
      Msg{Msg::Welcome{}},
      Msg{Msg::Give{1, 5, 1}},
      // Non-finite floats: dropped with their message before the host sees them.
      Msg{Msg::PlayerState{0, 0, nan, 0, 0, 0, 0, 0}},
      Msg{Msg::Ping{0, 0, std::numeric_limits<float>::infinity(), 0}},
      Msg{Msg::DropItem{260, 1, {0, 0, 0}, {nan, 0, 0}}},
      Msg{Msg::Chat{0, "vége"}},
  };
  // Written as they are: the link's own send refuses the host's kinds.
  for (const Msg& msg : sent) ASSERT_FALSE(msg.write_to(a.link.stream));
  ASSERT_TRUE(pump_until([&] { return events.size() == 9; }));

  std::vector<HostEvent> expected = {
      {HostEvent::SetBlock{10, 20, 30, 4}},
      {HostEvent::QuickMsg{1, 3}},
      {HostEvent::Chat{1, "helló"}},
      {HostEvent::Ping{1, 1.0f, 2.0f, 3.0f}},
      {HostEvent::Sleep{1, true}},
      {HostEvent::DropItem{260, 2, {1, 2, 3}, {0, 1, 0}}},
      {HostEvent::ChestSlot{4, 5, 6, 26, 0xFFFF, 0}},
      {HostEvent::GoalDone{1}},
      {HostEvent::Chat{1, "vége"}},
  };
  EXPECT_EQ(events, expected);
  const auto& peer = host->remote_players().at(1);
  EXPECT_EQ(peer.look, 0x54321u);
  EXPECT_EQ(peer.x, 1.5f);
  EXPECT_EQ(peer.pitch, -0.5f);
  EXPECT_EQ(peer.armour, 0x01020304u);

  std::vector<net::session::GuestEvent> heard;
  ASSERT_TRUE(guest_until(b, [&] {
    for (auto& event : b.link.tick()) heard.push_back(std::move(event));
    return net::testing::events_of<Msg::Chat>(heard).size() == 2;
  }));
  EXPECT_EQ(net::testing::edits_of(heard), (std::vector<voxel::world::WorldEdit>{{10, 20, 30, 4}}));
  ASSERT_TRUE(b.link.players.contains(1));
  EXPECT_FALSE(b.link.players.contains(7));
  EXPECT_EQ(b.link.players.at(1).x, 1.5f);
  using E = net::session::GuestEvent;
  // Only what the guest relays reaches the other guest: never the host's own kinds.
  EXPECT_EQ(heard, (std::vector<E>{{E::SetBlock{10, 20, 30, 4}},
                                   {E::QuickMsg{1, 3}},
                                   {E::Chat{1, "helló"}},
                                   {E::Ping{1, 1.0f, 2.0f, 3.0f}},
                                   {E::Chat{1, "vége"}}}));
}

TEST_F(HostTest, ALeaverIsAnnouncedOnce) {
  open();
  Joined stays = join_ok(), leaves = join_ok();
  leaves.link.send(Msg{Msg::PlayerState{0, 1, 2, 3, 4, 5, 6, 7}});
  ASSERT_TRUE(guest_until(stays, [&] {
    tick();
    return stays.link.players.contains(2);
  }));
  { Joined gone = std::move(leaves); }
  ASSERT_TRUE(guest_until(stays, [&] {
    tick();
    return !stays.link.players.contains(2);
  }));
  for (int i = 0; i < 20; ++i) tick();
  EXPECT_EQ(count_left(), 1u);
  EXPECT_EQ(host->remote_players().size(), 1u);
}

// The guest of the killed-guest test, run as a child process of its own.
TEST(HostChild, DISABLED_JoinSayWhereAndWait) {
  const char* port = std::getenv("QV_NET_CHILD_PORT");
  ASSERT_TRUE(port);
  auto joined = net::session::Guest2Host::connect(
      net::socket::Address::loopback_v4(static_cast<uint16_t>(std::atoi(port))), 0x777, net::testing::patient_guest());
  ASSERT_TRUE(std::holds_alternative<Joined>(joined));
  auto& link = std::get<Joined>(joined).link;
  link.send(Msg{Msg::PlayerState{0, 0x777, 9, 9, 9, 0, 0, 0}});
  for (int i = 0; i < 60'000 && link.connected; ++i) {
    link.tick();
    std::this_thread::sleep_for(1ms);
  }
}

TEST_F(HostTest, AKilledGuestIsAnnouncedToTheOthers) {
  open();
  Joined stays = join_ok();
  std::string port = "QV_NET_CHILD_PORT=" + std::to_string(host->port());
  std::vector<char*> env;
  for (char** var = environ; *var; ++var) env.push_back(*var);
  env.push_back(port.data());
  env.push_back(nullptr);
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=HostChild.DISABLED_JoinSayWhereAndWait";
  std::string disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  int spawned = posix_spawn(&child, self.c_str(), &quiet, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&quiet);
  ASSERT_EQ(spawned, 0);
  bool heard = guest_until(stays, [&] {
    tick();
    return stays.link.players.contains(2);
  });
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ASSERT_TRUE(heard) << "the child guest never joined";
  EXPECT_EQ(stays.link.players.at(2).look, 0x777u);
  ASSERT_TRUE(guest_until(stays, [&] {
    tick();
    return !stays.link.players.contains(2);
  }));
  EXPECT_EQ(count_left(), 1u);
  EXPECT_TRUE(stays.link.connected);
}

// A guest that takes no byte for the send time-out is dropped at it, however little waits
// for it; one that takes nothing while more is sent to it than its queue holds is dropped
// at once, whatever the time-out. Either way the others are told, and what waited for the
// guest on the host never passes its queue's bound.
TEST_F(HostTest, AGuestThatStopsReadingIsDroppedAtTheTimeOutOrWhenItFallsBehindItsQueue) {
  struct Case {
    const char* name;
    std::chrono::milliseconds send_timeout;
    size_t max_queued_bytes;
    bool over_the_bound;  // dropped for its queue, not for the time-out
  } cases[] = {
      {"stopped reading", 100ms, size_t{64} << 20, false},
      {"fell behind", 600000ms, size_t{1} << 20, true},
  };
  Msg::Chest chest{1, 2, 3, {}};
  chest.slots.resize(net::protocol::MAX_CHEST_SLOTS);  // about 1.8 KiB a frame, none replaced
  const size_t chest_bytes = net::session::Frame::of(Msg{chest}).bytes->size();
  for (const Case& c : cases) {
    net::session::HostOptions options;
    options.send_timeout = c.send_timeout;
    options.max_queued_bytes = c.max_queued_bytes;
    open(options);
    events.clear();
    Joined watcher = join_ok();
    RawClient staller = raw();
    staller.stream.set_receive_buffer(4096);
    staller.send(Msg{Msg::Hello{4, 0}});
    ASSERT_TRUE(pump_until([&] { return host->remote_players().size() == 2; })) << c.name;
    tick();  // a greeting starts with the tick after its Hello's
    ASSERT_TRUE(std::holds_alternative<Msg>(staller.read())) << c.name;  // the Welcome, then it reads no more
    const uint8_t id = 2;
    staller.send(Msg{Msg::PlayerState{0, 5, 0, 0, 0, 0, 0, 0}});
    ASSERT_TRUE(guest_until(watcher, [&] {
      tick();
      return watcher.link.players.contains(id);
    })) << c.name;

    // Some 5 MiB: far past what the connection buffers hold, well short of the first bound.
    size_t most_queued = 0;
    for (int i = 0; i < 3000 && host->remote_players().contains(id); ++i) {
      host->send_to_id(id, Msg{chest});
      if (auto found = host->remote_players().find(id); found != host->remote_players().end()) {
        most_queued = std::max(most_queued, found->second.outbox->queued_bytes());
      }
    }
    if (c.over_the_bound) {
      EXPECT_FALSE(host->remote_players().contains(id)) << c.name << ": dropped as soon as its queue was full";
    }
    ASSERT_TRUE(pump_until([&] { return !host->remote_players().contains(id); })) << c.name << ": never dropped";
    // What waits is the bound at most, and what the writer has taken (a batch or a frame).
    EXPECT_LE(most_queued, c.max_queued_bytes + std::max<size_t>(64 << 10, chest_bytes)) << c.name;
    if (!c.over_the_bound) {
      EXPECT_LT(most_queued, c.max_queued_bytes) << c.name;
    }
    ASSERT_TRUE(guest_until(watcher, [&] {
      tick();
      return !watcher.link.players.contains(id);
    })) << c.name;
    EXPECT_EQ(count_left(), 1u) << c.name;
    EXPECT_TRUE(host->remote_players().contains(watcher.link.id)) << c.name;
  }
}

// A guest taking a big world slowly (first not at all, then at its own pace) holds up
// neither the host's ticks nor anyone else: the other guest hears the host throughout, a
// third joins within its usual deadline meanwhile, and the slow one stays, its queue
// bounded although the host sends a busy game's snapshots every tick, and ends with the
// host's cells, edits made during its greeting included. The send time-out is as long as
// the test: a tick that waited on the guest would hang here.
TEST_F(HostTest, AGuestTakingABigWorldHoldsUpNeitherTheTicksNorTheOtherGuests) {
  net::session::HostOptions options;
  options.send_timeout = 600000ms;
  options.max_queued_bytes = size_t{1} << 20;
  open(options);
  Joined watcher = join_ok();  // joined before the world grows: its own greeting is short
  // Some 8.6 MiB of greeting: more than the connection's buffers and the host's lead hold.
  constexpr int TOTAL = 500'000;
  for (int i = 0; i < TOTAL; ++i) edits.set(i % 512, 1 + i / 512 % 200, i / 102'400, static_cast<uint8_t>(1 + i % 80));
  const std::vector<voxel::world::WorldEdit> before = edits.list();

  RawClient slow = raw();  // its receive buffer as the system makes it: a small one never reopens its window
  slow.send(Msg{Msg::Hello{4, 0x999}});
  ASSERT_TRUE(pump_until([&] { return host->remote_players().size() == 2; }));
  const uint8_t slow_id = 2;

  Msg::Entities herd{100.0f, {}, {}};
  herd.animals.resize(net::protocol::MAX_ENTITIES);
  herd.monsters.resize(net::protocol::MAX_ENTITIES);
  Msg::Drops heap;
  heap.drops.resize(1024);
  size_t most_queued = 0;
  int frames = 0;
  // One frame of the host's game: its pose and snapshots to everyone, then its tick.
  auto host_frame = [&] {
    ++frames;
    host->broadcast(Msg{Msg::PlayerState{0, 0x123, static_cast<float>(frames), 70, 0, 0, 0, 0}});
    host->broadcast(Msg{herd});
    host->broadcast(Msg{heap});
    tick();
    clock.advance(16ms);
    if (auto found = host->remote_players().find(slow_id); found != host->remote_players().end()) {
      most_queued = std::max(most_queued, found->second.outbox->queued_bytes());
    }
  };
  ASSERT_TRUE(poll_until([&] { return watcher.link.players.contains(0) && watcher.link.players.at(0).x >= 50; },
                         [&] {
                           host_frame();
                           watcher.link.tick();
                         }))
      << "the other guest stopped hearing the host";
  ASSERT_TRUE(host->remote_players().contains(slow_id)) << "a guest that had taken nothing yet was dropped";
  ASSERT_TRUE(host->remote_players().at(slow_id).outbox->greeting()) << "the greeting fit the buffers: no test";

  // Edits while the greeting is under way: one it has sent, one it has not, one new.
  const voxel::world::WorldEdit sent = before.front(), unsent = before.back();
  for (const voxel::world::WorldEdit& e : {sent, unsent, voxel::world::WorldEdit{-5, 9, -5, 0}}) {
    const uint8_t block = static_cast<uint8_t>(e.block == 7 ? 8 : 7);
    edits.set(e.x, e.y, e.z, block);
    host->broadcast(Msg{Msg::SetBlock{e.x, e.y, e.z, block}});
  }
  host->broadcast(Msg{Msg::Chat{0, "vége"}});  // the last thing the slow guest is sent

  {
    auto third = join(0x333, net::session::GuestOptions{});
    EXPECT_TRUE(std::holds_alternative<Joined>(third)) << "no Welcome within the usual deadline";
  }

  std::vector<voxel::world::WorldEdit> heard;  // in the order they came
  std::atomic<bool> heard_all{false};
  std::thread reading([&] {
    net::session::ReadAhead ahead(slow.stream);
    for (;;) {
      net::protocol::ReadResult got = Msg::read_from(ahead);
      const auto* msg = std::get_if<Msg>(&got);
      if (msg == nullptr) return;
      if (const auto* welcome = std::get_if<Msg::Welcome>(&msg->kind)) {
        heard.insert(heard.end(), welcome->edits.begin(), welcome->edits.end());
      } else if (const auto* b = std::get_if<Msg::SetBlock>(&msg->kind)) {
        heard.push_back({b->x, b->y, b->z, b->block});
      } else if (std::holds_alternative<Msg::Chat>(msg->kind)) {
        heard_all = true;
        return;
      }
    }
  });
  const bool done = poll_until([&] { return heard_all.load(); }, host_frame);
  if (!done) slow.stream.shutdown();
  reading.join();
  ASSERT_TRUE(done) << "the slow guest never got its whole world";
  EXPECT_TRUE(host->remote_players().contains(slow_id)) << "an honest slow guest was dropped";
  voxel::world::EditMap cells;
  for (const auto& e : heard) cells.set(e.x, e.y, e.z, e.block);
  EXPECT_EQ(cells.size(), edits.size());
  EXPECT_TRUE(cells.list() == edits.list()) << "the slow guest's cells differ from the host's";
  EXPECT_LE(most_queued, options.max_queued_bytes + net::session::GREETING_AHEAD + 2 * net::protocol::MAX_BODY);
}

// Each connection's reader holds at most its budget waiting for the ticks and then stops
// reading; everything it held is served, in order, and the room goes back when the
// guest does.
TEST_F(HostTest, AGuestsReaderHoldsAtMostItsBudgetAndLosesNothing) {
  net::session::HostOptions options;
  options.max_waiting_bytes = 16 << 10;
  options.new_cell_burst = 1e9;  // every cell is a new one, and all come at one instant
  open(options);
  Joined guest = join_ok();
  events.clear();
  constexpr int32_t SENT = 5000;  // some 90 KiB on the wire, many budgets of messages
  std::thread sending([&] {
    for (int32_t i = 0; i < SENT; ++i) guest.link.send(Msg{Msg::SetBlock{i, 64, 0, 1}});
  });
  // No tick: the reader fills its budget and waits.
  const bool filled = poll_until([&] { return host->waiting_bytes() + 200 >= options.max_waiting_bytes; }, [] {});
  const size_t held = host->waiting_bytes();
  std::vector<int32_t> seen;
  const bool served = pump_until([&] {
    for (const HostEvent& e : events) {
      if (const auto* b = std::get_if<HostEvent::SetBlock>(&e.kind)) seen.push_back(b->x);
    }
    events.clear();
    return seen.size() >= static_cast<size_t>(SENT);
  });
  sending.join();
  ASSERT_TRUE(filled) << "the reader never held its budget's worth";
  EXPECT_LE(held, options.max_waiting_bytes);
  ASSERT_TRUE(served);
  for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], static_cast<int32_t>(i)) << "in order, none lost";
  EXPECT_EQ(host->waiting_bytes(), 0u);
  EXPECT_TRUE(guest.link.connected);
}

// One guest's burst is served a share a tick, in its order, while another guest's words
// get their turn within the same ticks; a guest that stays over its share is dropped.
TEST_F(HostTest, AFloodIsServedInSharesAndAGuestThatStaysOverItsShareIsDropped) {
  net::session::HostOptions options;
  options.share_per_guest = 10;
  options.share_per_tick = 15;
  options.flood_deadline = 2000ms;
  open(options);
  Joined flooder = join_ok(), other = join_ok();
  flooder.link.send(Msg{Msg::PlayerState{0, 5, 1, 2, 3, 0, 0, 0}});
  ASSERT_TRUE(guest_until(other, [&] {
    tick();
    return other.link.players.contains(flooder.link.id);
  }));
  events.clear();
  constexpr int32_t BURST = 1000;
  for (int32_t i = 0; i < BURST; ++i) flooder.link.send(Msg{Msg::SetBlock{i, 64, 0, 1}});
  for (const char* text : {"egy", "kettő", "három"}) other.link.send(Msg{Msg::Chat{0, text}});

  std::vector<int32_t> edits_seen;
  size_t chats_seen = 0;
  int32_t edits_at_last_chat = -1;
  int ticks_after_first = 0;
  ASSERT_TRUE(poll_until([&] { return count_left() == 1; },
                         [&] {
                           std::vector<HostEvent> tick_events = host->tick(42, true, 100.0f, edits);
                           size_t block_sets = 0;
                           for (const HostEvent& e : tick_events) {
                             if (const auto* b = std::get_if<HostEvent::SetBlock>(&e.kind)) {
                               edits_seen.push_back(b->x);
                               ++block_sets;
                             } else if (std::holds_alternative<HostEvent::Chat>(e.kind)) {
                               ++chats_seen;
                               edits_at_last_chat = static_cast<int32_t>(edits_seen.size());
                             }
                           }
                           EXPECT_LE(block_sets, 10u) << "one guest's share a tick";
                           EXPECT_LE(tick_events.size(), 16u) << "the tick's share, and the leaver";
                           for (HostEvent& e : tick_events) events.push_back(std::move(e));
                           if (!edits_seen.empty()) ++ticks_after_first;
                           clock.advance(100ms);
                         }));
  EXPECT_EQ(chats_seen, 3u);
  EXPECT_LT(edits_at_last_chat, BURST / 2) << "the other guest waited for the whole burst";
  for (size_t i = 0; i < edits_seen.size(); ++i) ASSERT_EQ(edits_seen[i], static_cast<int32_t>(i)) << "in order";
  EXPECT_LT(edits_seen.size(), static_cast<size_t>(BURST)) << "dropped before its burst was served";
  EXPECT_GE(ticks_after_first, 20) << "dropped only after two seconds over its share";
  EXPECT_FALSE(host->remote_players().contains(flooder.link.id));
  EXPECT_TRUE(guest_until(other, [&] { return !other.link.players.contains(flooder.link.id); }))
      << "the others are told the flooder left";
  EXPECT_TRUE(host->remote_players().contains(other.link.id));
}

// The edits a tick reported, by sender (a guest's SetBlock carries its x only here).
std::map<uint8_t, size_t> edits_by_sender(const std::vector<HostEvent>& tick_events, int32_t split) {
  std::map<uint8_t, size_t> by;
  for (const HostEvent& e : tick_events) {
    if (const auto* b = std::get_if<HostEvent::SetBlock>(&e.kind)) ++by[b->x < split ? 1 : 2];
  }
  return by;
}

// Two busy guests: each tick serves each at most its share, and the two together at most
// the tick's, in the order each sent; neither is starved.
TEST_F(HostTest, TwoBusyGuestsShareATickAndNeitherGetsMoreThanItsShare) {
  net::session::HostOptions options;
  options.share_per_guest = 10;
  options.share_per_tick = 15;
  options.flood_deadline = 600000ms;  // no flood here: the clock is not stepped anyway
  open(options);
  Joined first = join_ok(), second = join_ok();
  ASSERT_EQ(first.link.id, 1);
  events.clear();
  constexpr int32_t EACH = 1000;
  for (int32_t i = 0; i < EACH; ++i) {
    first.link.send(Msg{Msg::SetBlock{i, 64, 0, 1}});
    second.link.send(Msg{Msg::SetBlock{EACH + i, 64, 0, 1}});
  }
  std::map<uint8_t, int32_t> next = {{1, 0}, {2, EACH}};
  size_t ticks_serving_both = 0;
  ASSERT_TRUE(poll_until([&] { return next[1] == EACH && next[2] == 2 * EACH; }, [&] {
    std::vector<HostEvent> tick_events = host->tick(42, true, 100.0f, edits);
    const std::map<uint8_t, size_t> by = edits_by_sender(tick_events, EACH);
    size_t total = 0;
    for (const auto& [id, n] : by) {
      EXPECT_LE(n, 10u) << "guest " << int(id) << "'s share of a tick";
      total += n;
    }
    EXPECT_LE(total, 15u) << "the tick's share";
    if (by.size() == 2) ++ticks_serving_both;
    for (const HostEvent& e : tick_events) {
      if (const auto* b = std::get_if<HostEvent::SetBlock>(&e.kind)) {
        int32_t& expected = next[b->x < EACH ? 1 : 2];
        ASSERT_EQ(b->x, expected) << "each guest's edits in its order";
        ++expected;
      }
    }
  }));
  // 2,000 edits at 15 a tick: while both have edits waiting, every tick serves both.
  EXPECT_GE(ticks_serving_both, 60u);
  EXPECT_EQ(host->remote_players().size(), 2u);
}

// A backlog over the cap drops its guest in the tick that sees it, without waiting for
// the flood deadline (the clock never moves here); one at the cap is served.
TEST_F(HostTest, ABacklogOverTheCapDropsItsGuestAtOnce) {
  struct Case {
    const char* name;
    int32_t sent;
    bool dropped;
  } cases[] = {
      {"half as much again as the cap", 150, true},
      {"the cap and the one served at once", 101, false},
  };
  for (const Case& c : cases) {
    net::session::HostOptions options;
    options.share_per_guest = 1;
    options.max_backlog = 100;
    open(options);
    events.clear();
    Joined guest = join_ok();
    for (int32_t i = 0; i < c.sent; ++i) guest.link.send(Msg{Msg::SetBlock{i, 64, 0, 1}});
    size_t served = 0;
    ASSERT_TRUE(pump_until([&] {
      served = std::count_if(events.begin(), events.end(),
                             [](const HostEvent& e) { return std::holds_alternative<HostEvent::SetBlock>(e.kind); });
      return count_left() == 1 || served == static_cast<size_t>(c.sent);
    })) << c.name;
    EXPECT_EQ(count_left() == 1, c.dropped) << c.name;
    if (c.dropped) {
      EXPECT_LT(served, 10u) << c.name << ": dropped as soon as its backlog was seen";
    }
  }
}

// The flood deadline to the step: a guest over its share since t is still served at
// t + deadline - 1 ms and dropped at t + deadline.
TEST_F(HostTest, AGuestOverItsShareIsDroppedAtTheFloodDeadlineExactly) {
  net::session::HostOptions options;
  options.share_per_guest = 1;
  options.flood_deadline = 1000ms;
  open(options);
  Joined guest = join_ok();
  events.clear();
  for (int32_t i = 0; i < 50; ++i) guest.link.send(Msg{Msg::SetBlock{i, 64, 0, 1}});
  // All of them read before the host's first tick (its reader holds room for each until
  // a tick serves it, and takes the next only once the last is handed over), so that
  // tick serves one of them and leaves the rest waiting: over since now.
  const size_t each = net::session::message_bytes(Msg{Msg::SetBlock{0, 64, 0, 1}});
  ASSERT_TRUE(poll_until([&] { return host->waiting_bytes() >= 50 * each; }, [] {}));
  tick();
  ASSERT_EQ(events.size(), 1u);
  clock.advance(999ms);
  tick();
  EXPECT_EQ(count_left(), 0u) << "1 ms before the deadline";
  EXPECT_TRUE(host->remote_players().contains(guest.link.id));
  clock.advance(1ms);
  tick();
  EXPECT_EQ(count_left(), 1u) << "at the deadline";
  EXPECT_FALSE(host->remote_players().contains(guest.link.id));
}

// Connections the host ends itself (hand-shakes past their deadline) free their ids once
// their readers have ended, however late those ends come: after more of them than
// there are ids, a guest still joins.
TEST_F(HostTest, IdsOfConnectionsTheHostEndedComeBack) {
  open();
  for (int spent = 0; spent < 300;) {
    std::vector<RawClient> batch;  // kept open: only the host ends these
    for (int i = 0; i < 8; ++i, ++spent) batch.push_back(raw());
    ASSERT_TRUE(pump_until([&] { return host->pending_count() == 8; })) << "after " << spent;
    clock.advance(5000ms);
    tick();
    ASSERT_EQ(host->pending_count(), 0u);
    for (RawClient& client : batch) ASSERT_TRUE(client.closed_silently());
  }
  for (int i = 0; i < 20; ++i) tick();  // the readers' ends free their ids
  EXPECT_NE(joined_id(join()), 0) << "every id was used up";
}

// A guest may throw a whole stack one by one, then only at the steady pace; what is over
// the pace never becomes an item.
TEST_F(HostTest, AGuestThrowsAStackAtOnceThenOnlyAtASteadyPace) {
  open();
  Joined guest = join_ok();
  auto throw_some = [&](int n) {
    events.clear();
    for (int i = 0; i < n; ++i) guest.link.send(Msg{Msg::DropItem{260, 1, {1, 2, 3}, {0, 0, 0}}});
    guest.link.send(Msg{Msg::Ping{0, 1, 2, 3}});
    EXPECT_TRUE(pump_until([&] {
      return !events.empty() && std::holds_alternative<HostEvent::Ping>(events.back().kind);
    }));
    return std::count_if(events.begin(), events.end(),
                         [](const HostEvent& e) { return std::holds_alternative<HostEvent::DropItem>(e.kind); });
  };
  EXPECT_EQ(throw_some(400), 256);
  EXPECT_EQ(throw_some(10), 0) << "no time has passed";
  clock.advance(1000ms);
  EXPECT_EQ(throw_some(100), 64);
  clock.advance(60000ms);
  EXPECT_EQ(throw_some(300), 256) << "the allowance refills up to the burst, no further";
}

TEST_F(HostTest, HandshakesAreCappedAndHaveADeadline) {
  open();
  std::vector<RawClient> silent;
  for (size_t i = 1; i <= 8; ++i) {
    silent.push_back(raw());
    ASSERT_TRUE(pump_until([&] { return host->pending_count() == i; }));
  }
  // A ninth takes the place of the one silent longest.
  RawClient ninth = raw();
  for (int i = 0; i < 50; ++i) tick();
  EXPECT_TRUE(silent[0].closed_silently());
  EXPECT_EQ(host->pending_count(), 8u);

  // Nothing written to a connection still in the hand-shake.
  host->send_to_id(2, Msg{Msg::Chat{0, "nem"}});
  silent[1].send(Msg{Msg::Hello{4, 0}});
  ASSERT_TRUE(pump_until([&] { return host->pending_count() == 7; }));
  tick();  // a greeting starts with the tick after its Hello's
  auto first = silent[1].read();
  ASSERT_TRUE(std::holds_alternative<Msg>(first));
  EXPECT_TRUE(std::holds_alternative<Msg::Welcome>(std::get<Msg>(first).kind));

  clock.advance(4900ms);
  tick();
  EXPECT_EQ(host->pending_count(), 7u);
  clock.advance(100ms);
  tick();
  EXPECT_EQ(host->pending_count(), 0u);
  for (size_t i = 2; i < silent.size(); ++i) EXPECT_TRUE(silent[i].closed_silently()) << i;
  EXPECT_TRUE(ninth.closed_silently());
  EXPECT_EQ(host->remote_players().size(), 1u);
}

// With every hand-shake place taken, a newcomer is let in, and at the next tick the one
// that has said nothing for longest goes; one that has spoken is about to be served and
// keeps its place, the newcomer included in who may go.
TEST_F(HostTest, AFullHandshakeListEndsTheConnectionSilentLongest) {
  struct Case {
    const char* name;
    size_t spoken;  // the oldest this many say Hello once the newcomer is in
    size_t ended;   // which goes: one of the eight, or 8 for the newcomer
  } cases[] = {
      {"none has spoken", 0, 0},
      {"the oldest has spoken", 1, 1},
      {"all have spoken", 8, 8},
  };
  for (const Case& c : cases) {
    open();
    std::vector<RawClient> waiting;
    for (size_t i = 1; i <= 8; ++i) {
      waiting.push_back(raw());
      ASSERT_TRUE(pump_until([&] { return host->pending_count() == i; })) << c.name;
    }
    waiting.push_back(raw());
    ASSERT_TRUE(pump_until([&] { return host->pending_count() == 9; })) << c.name;
    // Said, and taken by the readers, with no tick since: not yet served.
    for (size_t i = 0; i < c.spoken; ++i) waiting[i].send(Msg{Msg::Hello{net::protocol::PROTOCOL_VERSION, 0}});
    const size_t held = c.spoken * net::session::message_bytes(Msg{Msg::Hello{}});
    ASSERT_TRUE(poll_until([&] { return host->waiting_bytes() == held; }, [] {})) << c.name;
    for (int i = 0; i < 20; ++i) tick();
    EXPECT_EQ(host->pending_count(), 8u - c.spoken) << c.name;
    for (size_t i = 0; i < waiting.size(); ++i) {
      if (i == c.ended) {
        EXPECT_TRUE(waiting[i].closed_silently()) << c.name << ": " << i;
      } else if (i < c.spoken) {
        // Welcomed, or told the world is full past the third.
        EXPECT_TRUE(std::holds_alternative<Msg>(waiting[i].read())) << c.name << ": " << i;
      }
    }
  }
}

// Connections that come in the same tick are judged at the next one, as a guest's Hello
// may be a moment behind its connection: then the first, silent longest, goes.
TEST_F(HostTest, ConnectionsOfOneTickMakeRoomForEachOther) {
  open();
  std::vector<RawClient> burst;
  for (int i = 0; i < 9; ++i) burst.push_back(raw());
  tick();
  EXPECT_EQ(host->pending_count(), 9u);
  tick();
  EXPECT_EQ(host->pending_count(), 8u);
  EXPECT_TRUE(burst.front().closed_silently());
  for (size_t i = 1; i < burst.size(); ++i) burst[i].send(Msg{Msg::Hello{net::protocol::PROTOCOL_VERSION, 0}});
  ASSERT_TRUE(pump_until([&] { return host->pending_count() == 0; }));
  EXPECT_EQ(host->remote_players().size(), 3u);
  tick();  // a greeting starts with the tick after its Hello's
  // Welcomed, or told the world is full past the third.
  for (size_t i = 1; i < burst.size(); ++i) EXPECT_TRUE(std::holds_alternative<Msg>(burst[i].read())) << i;
}

// A peer holding more idle connections than there are hand-shake places, each opened again
// as soon as the host ends it, keeps no guest out: fifteen joins one after another, with
// the deadline ending some idle ones on the way, are all welcomed.
TEST_F(HostTest, IdleConnectionsReopenedAsTheyEndKeepNoGuestOut) {
  open();
  const uint16_t port = host->port();
  std::atomic<bool> stop{false};
  std::atomic<int> opened{0};
  std::vector<std::thread> holders;
  for (int i = 0; i < 10; ++i) {
    holders.emplace_back([&] {
      while (!stop) {
        auto idle = net::socket::TcpStream::connect(net::socket::Address::loopback_v4(port), 2000ms);
        if (!idle) continue;
        ++opened;
        std::array<uint8_t, 16> buffer{};
        while (!stop && idle->read_some(buffer).bytes > 0) {
        }
      }
    });
  }
  ASSERT_TRUE(pump_until([&] { return host->pending_count() == 8 && opened > 10; }));
  int welcomed = 0;
  for (int n = 0; n < 15; ++n) {
    welcomed += std::holds_alternative<Joined>(join()) ? 1 : 0;  // and leaves at once
    ASSERT_TRUE(pump_until([&] { return host->remote_players().empty(); }));
    clock.advance(1500ms);
  }
  EXPECT_EQ(welcomed, 15);
  stop = true;
  host.reset();  // ends every idle connection, so each holder sees the end
  for (std::thread& holder : holders) holder.join();
}

// What guests add to the world is bounded: a burst of new cells, then a steady rate, kept
// by the address across joins, and none past the world's cap. Cells the world has an edit
// of cost nothing; a chest's slot where it has none weighs the edits of a chest's record.
// A guest that asks for more is dropped, what it asked past its allowance never reported.
TEST_F(HostTest, GuestsAddNewCellsOnlyAtTheirPaceAndUnderTheWorldsCap) {
  net::session::HostOptions options;
  options.new_cell_burst = 100;
  options.new_cells_per_second = 10;
  options.max_world_edits = 1000;
  open(options);
  for (int32_t x = 0; x < 50; ++x) edits.set(x, 70, -1, 1);
  int32_t next_x = 0;  // new cells along z = 0
  // Sends `news` new cells, `olds` edits of edited cells and `chests` slots of unedited
  // chests; then how many cells were reported, and whether the guest is still in.
  auto send = [&](Joined& guest, int news, int olds, int chests) {
    events.clear();
    for (int i = 0; i < olds; ++i) guest.link.send(Msg{Msg::SetBlock{i % 50, 70, -1, 2}});
    for (int i = 0; i < chests; ++i) guest.link.send(Msg{Msg::ChestSlot{next_x++, 70, 0, 0, 0xFFFF, 0}});
    for (int i = 0; i < news; ++i) guest.link.send(Msg{Msg::SetBlock{next_x++, 70, 0, 1}});
    guest.link.send(Msg{Msg::Ping{0, 1, 2, 3}});
    const uint8_t id = guest.link.id;
    EXPECT_TRUE(pump_until([&] {
      return !host->remote_players().contains(id) ||
             (!events.empty() && std::holds_alternative<HostEvent::Ping>(events.back().kind));
    }));
    const auto cells = std::count_if(events.begin(), events.end(), [](const HostEvent& e) {
      return std::holds_alternative<HostEvent::SetBlock>(e.kind) || std::holds_alternative<HostEvent::ChestSlot>(e.kind);
    });
    return std::make_pair(static_cast<int>(cells), host->remote_players().contains(id));
  };
  using Result = std::pair<int, bool>;
  {
    Joined guest = join_ok();
    EXPECT_EQ(send(guest, 100, 500, 0), Result(600, true)) << "the burst, and edited cells for nothing";
    clock.advance(1000ms);
    EXPECT_EQ(send(guest, 10, 0, 0), Result(10, true)) << "a second's worth";
    EXPECT_EQ(send(guest, 1, 0, 0), Result(0, false)) << "one past it";
  }
  {
    Joined again = join_ok();
    EXPECT_EQ(send(again, 1, 0, 0), Result(0, false)) << "joining again refills nothing";
  }
  clock.advance(60000ms);
  {
    Joined rested = join_ok();
    EXPECT_EQ(send(rested, 86, 0, 1), Result(87, true)) << "a chest's slot weighs fourteen";
    EXPECT_EQ(send(rested, 1, 0, 0), Result(0, false));
  }
  clock.advance(60000ms);
  for (int32_t x = 0; edits.size() < options.max_world_edits; ++x) edits.set(x, 71, -1, 1);
  {
    Joined capped = join_ok();
    EXPECT_EQ(send(capped, 0, 50, 0), Result(50, true)) << "at the cap, edited cells still change";
    EXPECT_EQ(send(capped, 1, 0, 0), Result(0, false)) << "but no new one is added";
  }
}

// The largest honest case: three guests on one machine, so of one address, each digging
// and building for two minutes faster than the game lets a player, are never dropped.
TEST_F(HostTest, ThreeFastBuildersOfOneAddressAreNeverDropped) {
  open();
  constexpr int PER_SECOND = 30;  // a player digs at most 20 cells a second and places 4
  std::vector<Joined> builders;
  for (int i = 0; i < 3; ++i) builders.push_back(join_ok());
  int32_t next_x = 0;
  size_t reported = 0;
  for (int second = 0; second < 120; ++second) {
    for (Joined& builder : builders) {
      for (int i = 0; i < PER_SECOND; ++i) builder.link.send(Msg{Msg::SetBlock{next_x++, 70, 0, 1}});
    }
    ASSERT_TRUE(pump_until([&] {
      for (const HostEvent& e : events) reported += std::holds_alternative<HostEvent::SetBlock>(e.kind) ? 1 : 0;
      events.clear();
      return reported == static_cast<size_t>(next_x) || host->remote_players().size() < 3;
    })) << second;
    ASSERT_EQ(host->remote_players().size(), 3u) << "a builder was dropped after " << second << " s";
    clock.advance(1000ms);
  }
}

TEST_F(HostTest, AfterTheIdWrapIdsStillInUseAreSkipped) {
  open();
  Joined first = join_ok();
  ASSERT_EQ(first.link.id, 1);
  // Spend ids 2 to 255 on connections that come and go, eight at a time.
  for (int spent = 0; spent < 254;) {
    std::vector<RawClient> batch;
    for (int i = 0; i < 8 && spent < 254; ++i, ++spent) batch.push_back(raw());
    size_t size = batch.size();
    ASSERT_TRUE(pump_until([&] { return host->pending_count() == size; }));
    batch.clear();
    ASSERT_TRUE(pump_until([&] { return host->pending_count() == 0; }));
  }
  for (int i = 0; i < 20; ++i) tick();  // the readers' ends free their ids
  EXPECT_EQ(joined_id(join()), 2) << "id 1 is still in use and must be skipped";
}

TEST_F(HostTest, AWorldWithMoreEditsThanOneWelcomeHoldsCanBeJoined) {
  open();
  const int total = 80'700;
  for (int i = 0; i < total; ++i) edits.set(i % 300, 1 + i / 300 % 200, i / 60000, static_cast<uint8_t>(1 + i % 80));
  ASSERT_EQ(edits.size(), static_cast<size_t>(total));
  Joined guest = join_ok();
  EXPECT_EQ(guest.edits.size(), net::protocol::MAX_WELCOME_EDITS);
  std::vector<voxel::world::WorldEdit> all = guest.edits;
  ASSERT_TRUE(guest_until(guest, [&] {
    for (auto edit : net::testing::edits_of(guest.link.tick())) all.push_back(edit);
    return all.size() >= static_cast<size_t>(total);
  }));
  EXPECT_EQ(all, edits.list());
}

// Another guest's edits served in the very tick a newcomer's Hello is, before it, reach the
// newcomer: they were relayed only to the guests already in, so its greeting must read a
// map that holds them. Cells the greeting's first piece walks are changed, dug and added,
// with a world that fits one Welcome and one that goes on behind it.
TEST_F(HostTest, EditsServedInTheTickANewcomerIsLetInReachIt) {
  for (const int existing : {300, 90'000}) {
    SCOPED_TRACE(existing);
    host.reset();
    edits.clear();
    events.clear();
    open();
    for (int i = 0; i < existing; ++i) edits.set(i % 300, 1 + i / 300 % 200, i / 60000, static_cast<uint8_t>(1 + i % 80));
    // Each tick's edits are applied after it, as the game does.
    auto tick_applying = [&] {
      for (HostEvent& event : host->tick(42, true, 100.0f, edits)) {
        if (const auto* b = std::get_if<HostEvent::SetBlock>(&event.kind)) edits.set(b->x, b->y, b->z, b->block);
        events.push_back(std::move(event));
      }
    };
    auto editor_joining = std::async(std::launch::async, [port = host->port()] {
      return net::session::Guest2Host::connect(net::socket::Address::loopback_v4(port), 1, net::testing::patient_guest());
    });
    while (editor_joining.wait_for(1ms) != std::future_status::ready) tick_applying();
    auto editor_result = editor_joining.get();
    ASSERT_TRUE(std::holds_alternative<Joined>(editor_result));
    Joined editor = std::get<Joined>(std::move(editor_result));

    std::vector<Msg::SetBlock> sent;
    const std::vector<voxel::world::WorldEdit> before = edits.list();
    for (int j = 0; j < 20; ++j) {
      const voxel::world::WorldEdit& e = before[static_cast<size_t>(j)];
      sent.push_back({e.x, e.y, e.z, static_cast<uint8_t>(j % 2 == 0 ? 0 : 81 - e.block)});  // dug or changed
      sent.push_back({-7, 50 + j, -7, 5});   // new, ahead of every cell in the map's order
      sent.push_back({1, 250 - j, 0, 6});    // new, among the first cells
    }
    // The newcomer speaks frames by hand, so its connection is taken before its Hello is sent.
    RawClient newcomer = raw();
    ASSERT_TRUE(pump_until([&] { return host->pending_count() == 1; }));
    for (const Msg::SetBlock& b : sent) editor.link.send(b);
    newcomer.send(Msg{Msg::Hello{net::protocol::PROTOCOL_VERSION, 2}});
    // No tick until the edits and the Hello both wait: one tick then serves them all.
    const size_t all_bytes = sent.size() * net::session::message_bytes(Msg{sent.front()}) +
                             net::session::message_bytes(Msg{Msg::Hello{net::protocol::PROTOCOL_VERSION, 2}});
    ASSERT_TRUE(poll_until([&] { return host->waiting_bytes() >= all_bytes; }, [] {}));
    events.clear();
    tick_applying();
    ASSERT_EQ(events.size(), sent.size() + 1) << "not served in one tick: no test";
    ASSERT_TRUE(std::holds_alternative<HostEvent::Joined>(events.back().kind)) << "the Hello came first: no test";

    // One more edit, relayed behind the greeting: once it is in, everything before it is.
    const Msg::SetBlock last{-9, 9, -9, 3};
    editor.link.send(last);
    voxel::world::EditMap cells;
    std::atomic<bool> got_last{false};
    std::thread reading([&] {
      net::session::ReadAhead ahead(newcomer.stream);
      for (;;) {
        net::protocol::ReadResult got = Msg::read_from(ahead);
        const auto* msg = std::get_if<Msg>(&got);
        if (msg == nullptr) return;
        if (const auto* welcome = std::get_if<Msg::Welcome>(&msg->kind)) {
          for (const auto& e : welcome->edits) cells.set(e.x, e.y, e.z, e.block);
        } else if (const auto* b = std::get_if<Msg::SetBlock>(&msg->kind)) {
          cells.set(b->x, b->y, b->z, b->block);
          if (b->x == last.x && b->y == last.y && b->z == last.z) {
            got_last = true;
            return;
          }
        }
      }
    });
    const bool done = poll_until([&] { return got_last.load(); }, tick_applying);
    if (!done) newcomer.stream.shutdown();
    reading.join();
    ASSERT_TRUE(done) << "the newcomer never got the last edit";
    EXPECT_EQ(cells.size(), edits.size());
    EXPECT_TRUE(cells.list() == edits.list()) << "the newcomer's cells differ from the host's";
  }
}

TEST_F(HostTest, WithNoGuestTheBeaconGoesOnceASecond) {
  auto receiver = net::socket::UdpSocket::bind(net::socket::Address::loopback_v4(0));
  ASSERT_TRUE(receiver);
  receiver->set_nonblocking(true);
  net::session::HostOptions options;
  options.clock = clock.clock();
  options.beacon.target = net::socket::Address::loopback_v4(receiver->local_address()->port);
  host = net::session::Host::open(6, true, options);
  ASSERT_TRUE(host);
  auto beacons = [&] {
    int count = 0;
    std::array<uint8_t, 16> buffer{};
    while (auto datagram = receiver->receive_from(buffer)) {
      auto info = net::discovery::parse_beacon(std::span<const uint8_t>(buffer).first(datagram->size));
      EXPECT_TRUE(info && info->port == host->port() && info->adventure && info->icon == 6);
      ++count;
    }
    return count;
  };
  int sent = 0;
  for (int step = 0; step < 30; ++step) {  // three seconds in steps of 100 ms
    tick();
    sent += beacons();
    clock.advance(100ms);
  }
  EXPECT_EQ(sent, 3);
  EXPECT_TRUE(events.empty());
}

}  // namespace
