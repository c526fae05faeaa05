#include "net/guest.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <thread>

#include "memory_stream.hpp"
#include "session_support.hpp"

namespace {

using namespace std::chrono_literals;
using net::protocol::Msg;
using net::session::Guest2Host;
using net::session::GuestEvent;
using net::session::Joined;
using net::session::JoinError;
using net::testing::poll_until;
using net::testing::RawClient;

// A join that gives up soon: for hosts that never answer in full.
net::session::GuestOptions quick_options() {
  net::session::GuestOptions options;
  options.connect_timeout = 500ms;
  options.reply_deadline = 200ms;
  return options;
}

bool failed(const std::variant<Joined, JoinError>& result) {
  const auto* error = std::get_if<JoinError>(&result);
  return error && std::holds_alternative<JoinError::Failed>(error->kind);
}

// A host played by the test: accepts one connection, reads the Hello, answers with
// `reply` (raw frame bytes), then holds the connection until the guest is done.
struct FakeHost {
  net::socket::TcpListener listener = *net::socket::TcpListener::bind(net::socket::Address::loopback_v4(0));
  uint16_t port() const { return listener.local_address()->port; }

  std::variant<Joined, JoinError> answer(std::optional<std::vector<uint8_t>> reply,
                                         net::session::GuestOptions options = net::testing::patient_guest()) {
    std::optional<Msg> hello;
    std::thread host([&] {
      auto stream = listener.accept();
      if (!stream) return;
      stream->set_read_timeout(30000ms);
      auto first = Msg::read_from(*stream);
      if (auto* msg = std::get_if<Msg>(&first)) hello = *msg;
      if (reply) {
        size_t done = 0;
        while (done < reply->size()) {
          auto put = stream->write_some(std::span<const uint8_t>(*reply).subspan(done));
          if (put.error) break;
          done += put.bytes;
        }
      }
      std::array<uint8_t, 1> rest{};
      stream->read_some(rest);
    });
    auto result = Guest2Host::connect(net::socket::Address::loopback_v4(port()), 0xABCDE, options);
    host.join();
    EXPECT_EQ(hello, (Msg{Msg::Hello{4, 0xABCDE}}));
    return result;
  }
};

std::vector<uint8_t> frame_of(const Msg& msg) {
  std::vector<uint8_t> body = msg.encode();
  std::vector<uint8_t> out = net::testing::frame(body);
  return out;
}

TEST(Guest, HandshakeReplies) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::optional<std::vector<uint8_t>> reply;
    std::optional<uint8_t> rejected;  // none: Failed
  } cases[] = {
      {"silent host", std::nullopt, std::nullopt},
      {"PlayerState", frame_of(Msg{Msg::PlayerState{}}), std::nullopt},
      {"an invalid frame", net::testing::frame({21, 0}), std::nullopt},
      {"a Welcome with a non-finite clock", frame_of(Msg{Msg::Welcome{1, 2, false, nan, {}}}), std::nullopt},
      {"Reject 1", frame_of(Msg{Msg::Reject{1}}), 1},
      {"Reject 2", frame_of(Msg{Msg::Reject{2}}), 2},
  };
  for (const auto& c : cases) {
    FakeHost host;
    // Only the silent host needs the deadline: every other reply comes in full.
    auto result = host.answer(c.reply, c.reply ? net::testing::patient_guest() : quick_options());
    ASSERT_TRUE(std::holds_alternative<JoinError>(result)) << c.name;
    const auto& kind = std::get<JoinError>(result).kind;
    if (c.rejected) {
      ASSERT_TRUE(std::holds_alternative<JoinError::Rejected>(kind)) << c.name;
      EXPECT_EQ(std::get<JoinError::Rejected>(kind).reason, *c.rejected) << c.name;
    } else {
      EXPECT_TRUE(std::holds_alternative<JoinError::Failed>(kind)) << c.name;
    }
  }
}

// A stream that hands out one byte a read and moves the test's clock on by `step` each
// time, as a host trickling its reply would; it notes each wait it was allowed.
struct Trickle final : net::socket::Stream {
  net::testing::MemoryStream bytes;
  net::testing::FakeClock clock;
  std::chrono::milliseconds step{0};
  std::vector<std::chrono::milliseconds> waits;
  bool wait_refused = false;

  net::socket::IoResult read_some(std::span<uint8_t> into) override {
    clock.advance(step);
    return bytes.read_some(into.first(std::min<size_t>(into.size(), 1)));
  }
  net::socket::IoResult write_some(std::span<const uint8_t> out) override { return bytes.write_some(out); }
  net::protocol::ReadResult read_reply(std::chrono::milliseconds deadline) {
    const std::function<bool(std::chrono::milliseconds)> wait_at_most = [&](std::chrono::milliseconds wait) {
      waits.push_back(wait);
      return !wait_refused;
    };
    const net::clock::Clock now = clock.clock();
    return net::session::read_by(*this, wait_at_most, now() + deadline, now);
  }
};

TEST(Guest, TheWholeReplyMustArriveByTheDeadline) {
  const std::vector<uint8_t> welcome = frame_of(Msg{Msg::Welcome{1, 2, false, 3.0f, {}}});
  ASSERT_EQ(welcome.size(), 23u);
  struct Case {
    const char* name;
    std::chrono::milliseconds step, deadline;
    bool refuse_wait;
    std::optional<int> error;  // none: the Welcome is read
    size_t reads;              // waits allowed before it ended
  } cases[] = {
      {"a byte every 100 ms, all in by 2.3 s of 3 s", 100ms, 3000ms, false, std::nullopt, 23},
      {"a byte every 200 ms: 4.6 s would be over the 3 s", 200ms, 3000ms, false, ETIMEDOUT, 15},
      {"the deadline met by the last byte exactly", 1000ms, 23000ms, false, std::nullopt, 23},
      {"a byte every 2 s", 2000ms, 3000ms, false, ETIMEDOUT, 2},
      {"no deadline left at all", 100ms, 0ms, false, ETIMEDOUT, 0},
      {"a wait the socket cannot take", 0ms, 3000ms, true, EINVAL, 1},
  };
  for (const Case& c : cases) {
    Trickle t;
    t.bytes.input = welcome;
    t.step = c.step;
    t.wait_refused = c.refuse_wait;
    const net::protocol::ReadResult got = t.read_reply(c.deadline);
    if (c.error) {
      const auto* error = std::get_if<net::protocol::IoError>(&got);
      ASSERT_TRUE(error) << c.name;
      EXPECT_EQ(error->code, *c.error) << c.name;
    } else {
      EXPECT_EQ(std::get_if<Msg>(&got) ? std::optional<Msg>(std::get<Msg>(got)) : std::nullopt,
                (Msg{Msg::Welcome{1, 2, false, 3.0f, {}}}))
          << c.name;
    }
    EXPECT_EQ(t.waits.size(), c.reads) << c.name;
    // Each read may wait only for what is left of the deadline, never for all of it again.
    for (size_t i = 0; i < t.waits.size(); ++i) {
      EXPECT_EQ(t.waits[i], c.deadline - c.step * static_cast<int>(i)) << c.name << ", read " << i;
    }
  }
}

// The same on a real connection: a host that sends its Welcome a byte at a time, far
// slower than the deadline allows, fails the join although no single read waits long.
TEST(Guest, AHostThatTricklesItsWelcomeFailsTheJoin) {
  FakeHost host;
  std::thread trickler([&] {
    auto stream = host.listener.accept();
    if (!stream) return;
    stream->set_read_timeout(30000ms);
    (void)Msg::read_from(*stream);
    // 23 bytes 100 ms apart: 2.3 s for the whole reply, against a deadline of 0.5 s.
    for (uint8_t byte : frame_of(Msg{Msg::Welcome{1, 2, false, 3.0f, {}}})) {
      std::this_thread::sleep_for(100ms);
      if (stream->write_some(std::span<const uint8_t>(&byte, 1)).error) break;
    }
  });
  net::session::GuestOptions options = net::testing::patient_guest();
  options.reply_deadline = 500ms;
  EXPECT_TRUE(failed(Guest2Host::connect(net::socket::Address::loopback_v4(host.port()), 0, options)));
  trickler.join();
}

TEST(Guest, NoHostThereFails) {
  uint16_t free_port = 0;
  {
    auto probe = net::socket::TcpListener::bind(net::socket::Address::loopback_v4(0));
    free_port = probe->local_address()->port;
  }
  EXPECT_TRUE(failed(Guest2Host::connect(net::socket::Address::loopback_v4(free_port), 0, quick_options())));
}

class GuestLink : public net::testing::HostTest {
 protected:
  void SetUp() override {
    open();
    guest.emplace(join_ok());
    events.clear();
  }
  void deliver(std::optional<Msg> msg) { guest->link.rx.channel.send({0, std::move(msg), std::nullopt}); }
  std::optional<Joined> guest;
};

TEST_F(GuestLink, TickReportsWhatArrivedAsEventsInArrivalOrder) {
  Guest2Host& link = guest->link;
  ASSERT_EQ(link.id, 1);
  EXPECT_TRUE(link.tick().empty());
  EXPECT_TRUE(link.connected);

  deliver(Msg{Msg::SetBlock{1, 2, 3, 4}});
  deliver(Msg{Msg::PlayerState{1, 9, 9, 9, 9, 9, 9, 9}});  // its own state, echoed
  deliver(Msg{Msg::PlayerState{0, 0x55, 1, 2, 3, 0.5f, 0.25f, 0x0102}});
  deliver(Msg{Msg::PlayerState{2, 0x66, 4, 5, 6, 0, 0, 0}});
  deliver(Msg{Msg::PlayerLeft{2}});
  deliver(Msg{Msg::Entities{10.0f, {{1, 1, 1, 1, 1}}, {}}});
  deliver(Msg{Msg::Entities{11.0f, {}, {{2, 2, 2, 2, 2}}}});
  deliver(Msg{Msg::Chat{0, "első"}});
  deliver(Msg{Msg::Chat{3, "második"}});
  deliver(Msg{Msg::QuickMsg{3, 4}});
  deliver(Msg{Msg::Ping{3, 7, 8, 9}});
  deliver(Msg{Msg::SleepState{1, 2}});
  deliver(Msg{Msg::Drops{{{5, 1, 2, 3, 260, 2}}}});
  deliver(Msg{Msg::Give{1, 203, 1}});
  deliver(Msg{Msg::Give{2, 204, 1}});  // another guest's gift
  deliver(Msg{Msg::Chest{4, 5, 6, {{0, 5, 1}}}});
  deliver(Msg{Msg::GoalStart{261, 10, 0, 1}});
  deliver(Msg{Msg::GoalResult{3}});
  deliver(Msg{Msg::Hello{}});
  deliver(Msg{Msg::Welcome{9, 9, true, 9, {}}});
  deliver(Msg{Msg::Reject{2}});
  deliver(Msg{Msg::SetBlock{-1, 0, 1, 2}});

  using E = GuestEvent;
  const std::vector<GuestEvent> expected = {
      {E::Entities{11.0f, {}, {{2, 2, 2, 2, 2}}}},  // two waiting leave the last, and go first
      {E::Drops{{{5, 1, 2, 3, 260, 2}}}},
      {E::SetBlock{1, 2, 3, 4}},
      {E::Chat{0, "első"}},
      {E::Chat{3, "második"}},
      {E::QuickMsg{3, 4}},
      {E::Ping{3, 7, 8, 9}},
      {E::SleepState{1, 2}},
      {E::Give{1, 203, 1}},
      {E::Chest{4, 5, 6, {{0, 5, 1}}}},
      {E::GoalStart{261, 10, 0, 1}},
      {E::GoalResult{3}},
      {E::SetBlock{-1, 0, 1, 2}},
  };
  EXPECT_EQ(link.tick(), expected);
  ASSERT_EQ(link.players.size(), 1u);
  EXPECT_EQ(link.players.at(0).look, 0x55u);
  EXPECT_EQ(link.players.at(0).yaw, 0.5f);
  EXPECT_EQ(link.players.at(0).armour, 0x0102u);
  EXPECT_EQ(link.id, 1);
  EXPECT_TRUE(link.connected);
  EXPECT_EQ(link.waiting(), 0u);

  deliver(std::nullopt);
  link.tick();
  EXPECT_FALSE(link.connected);
}

// A second link joined with its own share, clock and budget, fed by the test directly.
// Its ticks hand each event to an application that takes a microsecond of the test's
// clock over it, so a share of n microseconds handles n ordered messages.
class GuestBacklog : public GuestLink {
 protected:
  // The world's share is capped at `world_cap` microseconds, at `share` when 0: the
  // stepped clock would make it hours.
  Guest2Host& link_with(int share, size_t max_bytes = size_t{16} << 20, int world_cap = 0) {
    // The link before goes first, and the host tells the others so now: its PlayerLeft
    // would otherwise reach the new link at a moment of its own.
    if (stepped) {
      const size_t before = host->remote_players().size();
      stepped.reset();
      EXPECT_TRUE(pump_until([&] { return host->remote_players().size() < before; }));
    }
    net::session::GuestOptions options;
    options.clock = clock.clock();
    options.tick_share = std::chrono::microseconds(share);
    options.world_share_cap = std::chrono::microseconds(world_cap != 0 ? world_cap : share);
    options.max_waiting_bytes = max_bytes;
    auto result = join(0, options);
    EXPECT_TRUE(std::holds_alternative<Joined>(result));
    stepped.emplace(std::get<Joined>(std::move(result)));
    return stepped->link;
  }
  void feed(std::optional<Msg> msg) { stepped->link.rx.channel.send({0, std::move(msg), std::nullopt}); }
  // As the reader hands a message over: with its room taken from the budget.
  void feed_held(Msg msg) {
    ASSERT_TRUE(stepped->link.rx.budget->acquire(net::session::message_bytes(msg)));
    feed(std::move(msg));
  }
  std::vector<GuestEvent> tick() {
    std::vector<GuestEvent> events;
    stepped->link.tick([&](GuestEvent& event) {
      *clock.now += 1us;
      events.push_back(std::move(event));
    });
    return events;
  }
  std::optional<Joined> stepped;
  std::optional<Joined> stepped_link;  // on a clock that moves as it is read
};

Msg chat(int n) { return Msg{Msg::Chat{3, std::to_string(n)}}; }
GuestEvent chat_event(int n) { return GuestEvent{GuestEvent::Chat{3, std::to_string(n)}}; }

TEST_F(GuestBacklog, ATickHandlesAShareAndTheRestWaitsInItsOrder) {
  Guest2Host& link = link_with(4);
  for (int n = 0; n < 10; ++n) feed(chat(n));
  feed(Msg{Msg::SetBlock{1, 2, 3, 4}});
  EXPECT_EQ(link.waiting(), 11u);

  EXPECT_EQ(tick(), (std::vector<GuestEvent>{chat_event(0), chat_event(1), chat_event(2), chat_event(3)}));
  EXPECT_EQ(link.waiting(), 7u);
  EXPECT_EQ(tick(), (std::vector<GuestEvent>{chat_event(4), chat_event(5), chat_event(6), chat_event(7)}));
  feed(chat(10));  // arrives behind what already waits
  EXPECT_EQ(tick(), (std::vector<GuestEvent>{chat_event(8), chat_event(9), {GuestEvent::SetBlock{1, 2, 3, 4}},
                                                  chat_event(10)}));
  EXPECT_EQ(link.waiting(), 0u);
  EXPECT_TRUE(tick().empty());
  EXPECT_TRUE(link.connected);
}

// Only the newest waiting snapshot of the creatures, of the thrown items and of each
// player's pose is handled, and ahead of the ordered backlog, so a burst of edits never
// holds them; a pose after a leave is a new player's and waits behind the leave.
TEST_F(GuestBacklog, TheNewestWaitingSnapshotReplacesTheOlderOnesAndGoesFirst) {
  Guest2Host& link = link_with(1);
  const Msg::PlayerState first5{5, 1, 1, 1, 1, 0, 0, 0}, second5{5, 2, 2, 2, 2, 0, 0, 0};
  const Msg::PlayerState first6{6, 3, 3, 3, 3, 0, 0, 0}, second6{6, 4, 4, 4, 4, 0, 0, 0};
  feed(Msg{Msg::Entities{1.0f, {}, {}}});
  feed(Msg{Msg::SetBlock{1, 2, 3, 4}});
  feed(Msg{Msg::Entities{2.0f, {}, {}}});
  feed(Msg{Msg::Drops{{{1, 0, 0, 0, 3, 1}}}});
  feed(Msg{first5});
  feed(Msg{Msg::PlayerLeft{5}});
  feed(Msg{second5});
  feed(Msg{Msg::Drops{{{2, 0, 0, 0, 3, 1}}}});
  feed(Msg{first6});
  feed(Msg{second6});
  feed(chat(0));
  EXPECT_EQ(link.waiting(), 11u);

  // The newest states, then one ordered message: three left of eleven.
  EXPECT_EQ(tick(), (std::vector<GuestEvent>{{GuestEvent::Entities{2.0f, {}, {}}},
                                                  {GuestEvent::Drops{{{2, 0, 0, 0, 3, 1}}}},
                                                  {GuestEvent::SetBlock{1, 2, 3, 4}}}));
  EXPECT_EQ(link.waiting(), 3u);
  EXPECT_EQ(link.players.at(6).look, 4u);
  EXPECT_FALSE(link.players.contains(5)) << "the pose before the leave is never taken";
  // The leave, then the newcomer under the old id, cost the application nothing: the
  // chat behind them comes in the same tick.
  EXPECT_EQ(tick(), (std::vector<GuestEvent>{chat_event(0)}));
  EXPECT_EQ(link.players.at(5).look, 2u) << "the pose after the leave is the newcomer's";
  EXPECT_EQ(link.waiting(), 0u);

  // A snapshot already handled is not replaced: the next one is handled as well.
  feed(Msg{Msg::Entities{3.0f, {}, {}}});
  EXPECT_EQ(tick(), (std::vector<GuestEvent>{{GuestEvent::Entities{3.0f, {}, {}}}}));
  feed(Msg{Msg::Entities{4.0f, {}, {}}});
  EXPECT_EQ(tick(), (std::vector<GuestEvent>{{GuestEvent::Entities{4.0f, {}, {}}}}));
}

// A backlog left at the end of every tick for the flood deadline, and no shorter at its
// end, loses the link, as a host gone would; a burst that keeps draining does not, however
// long it lasts. The clock is the test's.
TEST_F(GuestBacklog, AHostThatStaysOverTheShareForTheDeadlineIsLeft) {
  Guest2Host& link = link_with(1);
  for (int n = 0; n < 4; ++n) feed(chat(n));
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(tick().size(), 1u);
    clock.advance(2000ms);  // the last of four is handled 6 s after the first tick
  }
  EXPECT_TRUE(link.connected) << "a burst that drains in time is no flood";

  // A big world's edits after its Welcome: four deadlines long, shorter at each one's end.
  for (int n = 0; n < 20; ++n) feed(chat(n));
  for (int n = 0; n < 20; ++n) {
    EXPECT_EQ(tick().size(), 1u);
    clock.advance(1000ms);
  }
  EXPECT_TRUE(link.connected) << "a burst that keeps draining is no flood";
  EXPECT_EQ(link.waiting(), 0u);

  // A host that sends as fast as the ticks take: the backlog stays as long. Each message
  // holds its room, as the reader's do.
  for (int n = 0; n < 10; ++n) feed_held(chat(n));
  tick();  // over the share from now, nine waiting
  feed_held(chat(10));
  clock.advance(4999ms);
  EXPECT_EQ(tick().size(), 1u);
  EXPECT_TRUE(link.connected);
  feed_held(chat(11));
  clock.advance(1ms);
  EXPECT_EQ(tick().size(), 1u) << "what the last tick handled is still reported";
  EXPECT_FALSE(link.connected);
  EXPECT_EQ(link.waiting(), 0u) << "what waited is thrown away";
  EXPECT_EQ(link.waiting_bytes(), 0u) << "and its room with it";
  // The reader is told: it can neither hand over more nor wait for room.
  EXPECT_TRUE(link.rx.channel.closed());
  EXPECT_FALSE(link.rx.budget->acquire(1));
  feed(chat(99));
  EXPECT_TRUE(tick().empty()) << "a lost link reports nothing more";
}

// Whatever makes the link lost, what waited gives its room back and the reader is told.
TEST_F(GuestBacklog, ALostLinkClosesTheReadersChannelAndBudget) {
  Guest2Host& link = link_with(1);
  for (int n = 0; n < 5; ++n) feed_held(chat(n));
  feed_held(Msg{Msg::Entities{1.0f, {}, {}}});
  feed_held(Msg{Msg::PlayerState{4, 0, 0, 0, 0, 0, 0, 0}});
  tick();
  ASSERT_GT(link.waiting_bytes(), 0u);
  link.connected = false;  // as a failed write leaves it
  EXPECT_TRUE(tick().empty());
  EXPECT_EQ(link.waiting_bytes(), 0u);
  EXPECT_EQ(link.waiting(), 0u);
  EXPECT_TRUE(link.rx.channel.closed());
  EXPECT_FALSE(link.rx.budget->acquire(1));
}

// A snapshot, a drop list or a pose that a newer one replaces before its turn gives its
// room back at once: a host sending them at its own pace never fills the budget.
TEST_F(GuestBacklog, AReplacedStateGivesItsRoomBack) {
  const auto drops = [](uint32_t n) {
    Msg::Drops list;
    list.drops.assign(100, net::protocol::DropState{n, 1, 2, 3, 3, 1});
    return Msg{std::move(list)};
  };
  struct Case {
    const char* name;
    std::function<Msg(int)> make;
  } cases[] = {
      {"snapshot", [](int n) { return Msg{Msg::Entities{static_cast<float>(n), {{1, 2, 3, 0, 1}}, {}}}; }},
      {"drops", [&](int n) { return drops(static_cast<uint32_t>(n)); }},
      {"pose", [](int n) { return Msg{Msg::PlayerState{4, 0, static_cast<float>(n), 0, 0, 0, 0, 0}}; }},
      {"pose before a leave", [](int n) {
         return n == 9 ? Msg{Msg::PlayerLeft{4}} : Msg{Msg::PlayerState{4, 0, static_cast<float>(n), 0, 0, 0, 0, 0}};
       }},
  };
  for (const Case& c : cases) {
    Guest2Host& link = link_with(1);
    for (int n = 0; n < 10; ++n) feed_held(c.make(n));
    const size_t one = net::session::message_bytes(c.make(9));
    tick();
    EXPECT_LE(link.waiting_bytes(), one) << c.name << ": at most what is still in line";
    while (link.waiting() > 0) tick();
    EXPECT_EQ(link.waiting_bytes(), 0u) << c.name;
    EXPECT_TRUE(link.connected) << c.name;
  }
}

// A world whose edits just fill one Welcome, in the host's map order: `past(n)` lies
// beyond its last edit in that order, `before` ahead of it.
voxel::world::EditMap full_welcome_world() {
  voxel::world::EditMap edits;
  for (size_t i = 0; i < net::protocol::MAX_WELCOME_EDITS; ++i) {
    edits.set(static_cast<int32_t>(i % 256), 10, static_cast<int32_t>(i / 256), 3);
  }
  return edits;
}
Msg past(int n) { return Msg{Msg::SetBlock{10000 + n, 20, 5, 0}}; }
voxel::world::WorldEdit past_edit(int n) { return {10000 + n, 20, 5, 0}; }
const Msg before{Msg::SetBlock{-100, 20, 5, 0}};
// Past every cell above, in the host's order, but outside the world's heights.
const Msg above{Msg::SetBlock{10002, 256, 5, 1}}, below{Msg::SetBlock{10002, -1, 5, 1}};
GuestEvent live(const Msg& msg) { return GuestEvent{std::get<Msg::SetBlock>(msg.kind)}; }
GuestEvent world_of(std::vector<voxel::world::WorldEdit> edits) { return GuestEvent{GuestEvent::World{std::move(edits)}}; }

// After a full Welcome, SetBlocks that go on in the host's order are the world's; the
// first message that does not ends that for good, and later edits are the players'.
TEST_F(GuestBacklog, TheWelcomesFollowUpLastsWhileItKeepsTheHostsOrder) {
  edits = full_welcome_world();
  struct Case {
    const char* name;
    std::vector<Msg> sent;
    std::vector<GuestEvent> expected;
  } cases[] = {
      {"in order", {past(1), past(2)}, {world_of({past_edit(1), past_edit(2)})}},
      {"ahead of the Welcome's last", {before, past(1)}, {live(before), live(past(1))}},
      {"out of order midway", {past(1), before, past(2)}, {world_of({past_edit(1)}), live(before), live(past(2))}},
      {"the same cell again", {past(1), past(1)}, {world_of({past_edit(1)}), live(past(1))}},
      {"another message first", {chat(0), past(1)}, {chat_event(0), live(past(1))}},
      {"a cell above the world", {past(1), above, past(3)}, {world_of({past_edit(1)}), live(above), live(past(3))}},
      {"a cell below the world", {past(1), below, past(3)}, {world_of({past_edit(1)}), live(below), live(past(3))}},
  };
  for (const Case& c : cases) {
    Guest2Host& link = link_with(1);
    EXPECT_TRUE(link.following()) << c.name;
    for (const Msg& msg : c.sent) feed_held(msg);
    std::vector<GuestEvent> got;
    while (link.waiting() > 0) {
      for (GuestEvent& e : tick()) got.push_back(std::move(e));
    }
    EXPECT_EQ(got, c.expected) << c.name;
    EXPECT_EQ(link.waiting_bytes(), 0u) << c.name;
  }
  // A Welcome with room to spare has no follow-up: every edit after it is a player's.
  edits = voxel::world::EditMap{};
  edits.set(1, 1, 1, 1);
  Guest2Host& link = link_with(1);
  EXPECT_FALSE(link.following());
  feed_held(past(1));
  EXPECT_EQ(tick(), (std::vector<GuestEvent>{live(past(1))}));
}

// A follow-up that keeps the host's order but brings more world than any honest host
// has is a hostile host's: the link is lost, as a join that never completed, before three
// million edits (half a minute at 100,000 a second) and before the guest's edit map could
// take 64 MiB (some 200 bytes an edit where each is in a strip of columns of its own). The
// largest honest worlds, two million edits in built-up columns or one in each of two million
// columns, come whole.
TEST_F(GuestBacklog, AFollowUpPastAnyWorldLosesTheLinkAndALargeHonestOneComesWhole) {
  struct Case {
    const char* name;
    size_t sent;
    voxel::world::WorldEdit (*edit)(size_t n);
    bool kept;
    size_t map_bytes_an_edit;  // what the guest's edit map holds for each, at most
  } cases[] = {
      {"a strip of columns each, without end", 1'100'000,
       [](size_t n) { return voxel::world::WorldEdit{16 * (100 + static_cast<int32_t>(n)), 20, 5, 1}; }, false, 200},
      {"built-up columns without end", 3'000'000,
       [](size_t n) {
         const auto i = static_cast<int32_t>(n);
         return voxel::world::WorldEdit{16 * (100 + i / 65536) + i / 4096 % 16, i / 16 % 256, i % 16, 1};
       },
       false, 16},
      {"two million in built-up columns", 2'000'000,
       [](size_t n) {
         const auto i = static_cast<int32_t>(n);
         return voxel::world::WorldEdit{16 * (100 + i / 65536) + i / 4096 % 16, i / 16 % 256, i % 16, 1};
       },
       true, 16},
      {"a torch in each of two million columns", 2'000'000,
       [](size_t n) {
         const auto i = static_cast<int32_t>(n);
         return voxel::world::WorldEdit{16 * (100 + i / 2000) + 3, 70, 16 * (i % 2000) + 8, 50};
       },
       true, 16},
  };
  edits = full_welcome_world();
  for (const Case& c : cases) {
    Guest2Host& link = link_with(1);
    size_t fed = 0, taken = 0;
    while (fed < c.sent && link.connected) {
      for (size_t n = 0; n < 4096 && fed < c.sent; ++n, ++fed) {
        const voxel::world::WorldEdit e = c.edit(fed);
        feed_held(Msg{Msg::SetBlock{e.x, e.y, e.z, e.block}});
      }
      while (link.connected && link.waiting() > 0) {
        for (const GuestEvent& e : tick()) {
          if (const auto* w = std::get_if<GuestEvent::World>(&e.kind)) taken += w->edits.size();
        }
      }
    }
    EXPECT_EQ(link.connected, c.kept) << c.name;
    if (c.kept) {
      EXPECT_EQ(taken, c.sent) << c.name;
      EXPECT_TRUE(link.following()) << c.name;
    } else {
      EXPECT_LT(taken, 3'000'000u) << c.name;
      EXPECT_LT(taken * c.map_bytes_an_edit, size_t{64} << 20) << c.name;
      EXPECT_TRUE(link.lost_mid_join()) << c.name;
      EXPECT_EQ(link.waiting_bytes(), 0u) << c.name;
    }
  }
}

// The world's edits draining for longer than the flood deadline hold up the messages
// behind them without making them a flood: their turn has not come.
TEST_F(GuestBacklog, MessagesWaitingBehindTheWorldAreNoFlood) {
  edits = full_welcome_world();
  Guest2Host& link = link_with(1);
  constexpr int EDITS = 5 * 2048;
  for (int n = 0; n < EDITS; ++n) feed_held(past(n));
  for (int n = 0; n < 3; ++n) feed_held(chat(n));
  int world_edits = 0, chats = 0;
  while (link.waiting() > 0 && link.connected) {
    for (const GuestEvent& e : tick()) {
      if (const auto* w = std::get_if<GuestEvent::World>(&e.kind)) {
        for (const auto& edit : w->edits) EXPECT_EQ(edit, past_edit(world_edits++));
      } else {
        EXPECT_EQ(e, chat_event(chats++));
      }
    }
    clock.advance(2000ms);
  }
  EXPECT_TRUE(link.connected);
  EXPECT_EQ(world_edits, EDITS);
  EXPECT_EQ(chats, 3);
  EXPECT_EQ(link.waiting_bytes(), 0u);
}

// The world's edits take half the time since the last tick began, within the cap: a
// machine that draws slowly joins at its own pace, not at a fixed amount a frame.
TEST_F(GuestBacklog, TheWorldsShareFollowsTheTimeBetweenTicks) {
  edits = full_welcome_world();
  Guest2Host& link = link_with(1, size_t{16} << 20, 10);
  for (int n = 0; n < 20 * 2048; ++n) feed_held(past(n));
  auto batches = [&] {
    size_t n = 0;
    for (const GuestEvent& e : tick()) n += std::holds_alternative<GuestEvent::World>(e.kind) ? 1 : 0;
    return n;
  };
  EXPECT_EQ(batches(), 1u) << "the first tick has nothing to measure by";
  *clock.now += 7us;  // since the last tick began: its own microsecond, then seven
  EXPECT_EQ(batches(), 4u);
  *clock.now += 100ms;
  EXPECT_EQ(batches(), 10u) << "the cap: ten microseconds";
  EXPECT_EQ(batches(), 5u) << "what is left";
  EXPECT_TRUE(link.connected);
}

// On a clock that moves a millisecond each time it is read, a tick's world share ends by
// the link's own reading of it. A tick that follows a long frame (a second, here) takes
// half of it up to the cap; no tick takes in more batches than its share has milliseconds
// (and the one it always takes); every tick takes one, and all arrive in order.
TEST_F(GuestBacklog, TheWorldsShareIsSpentByTheTicksOwnTime) {
  edits = full_welcome_world();
  const net::testing::SteppedClock stepped(1ms);
  net::session::GuestOptions options = net::testing::patient_guest();
  options.clock = stepped.clock();
  options.world_share_cap = 20ms;
  auto result = join(0, options);
  ASSERT_TRUE(std::holds_alternative<Joined>(result));
  stepped_link.emplace(std::get<Joined>(std::move(result)));
  Guest2Host& own = stepped_link->link;
  constexpr int BATCHES = 100;
  for (int n = 0; n < BATCHES * 2048; ++n) {
    ASSERT_TRUE(own.rx.budget->acquire(net::session::message_bytes(past(n))));
    own.rx.channel.send({0, past(n), std::nullopt});
  }
  const auto ms = [](std::chrono::microseconds d) { return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()); };
  int taken = 0, ticks = 0;
  while (taken < BATCHES * 2048 && ticks < BATCHES) {
    const bool after_long_frame = ticks % 2 == 1;
    if (after_long_frame) stepped.ns->fetch_add(std::chrono::nanoseconds(1s).count());
    int batches = 0;
    const size_t in_reader = own.rx.channel.size();
    for (const GuestEvent& e : own.tick()) {
      const auto* w = std::get_if<GuestEvent::World>(&e.kind);
      ASSERT_NE(w, nullptr);
      for (const auto& edit : w->edits) ASSERT_EQ(edit, past_edit(taken++));
      ++batches;
    }
    ++ticks;
    const bool last = taken == BATCHES * 2048;
    EXPECT_GE(batches, 1) << "tick " << ticks;
    EXPECT_LE(batches, ms(options.world_share_cap) + 1) << "tick " << ticks << ": over its share";
    if (ticks == 1) {
      EXPECT_LE(batches, ms(options.tick_share) + 1) << "the first tick has nothing to measure by";
    }
    if (after_long_frame && !last) {
      // The share goes to taking from the reader (a reading of the clock each batch taken)
      // and to applying (one each batch of the world): together they fill it.
      const size_t taken_from_reader = in_reader - own.rx.channel.size();
      const int takes = static_cast<int>((taken_from_reader + 4095) / 4096);
      EXPECT_GE(batches + takes, ms(options.world_share_cap) - 2) << "tick " << ticks << ": the share follows the frame";
      EXPECT_GE(batches, ms(options.world_share_cap) / 2 - 2) << "tick " << ticks << ": applying has half the share";
    }
  }
  EXPECT_EQ(taken, BATCHES * 2048);
  EXPECT_GT(ticks, 4);
  EXPECT_TRUE(own.connected);
  EXPECT_EQ(own.waiting_bytes(), 0u);
}

// On a clock that moves a millisecond each time it is read, the flood deadline passes by
// the ticks' own work: a burst that shrinks at every deadline is drained however long it
// takes, and a host that sends as fast as the ticks take is left once a deadline passes
// with the backlog no shorter.
TEST_F(GuestBacklog, AHostThatKeepsItsBacklogIsLeftOnceTheTicksHaveTakenTheFloodDeadline) {
  const net::testing::SteppedClock stepped(1ms);
  net::session::GuestOptions options = net::testing::patient_guest();
  options.clock = stepped.clock();
  options.tick_share = 2ms;
  options.flood_deadline = 200ms;
  auto result = join(0, options);
  ASSERT_TRUE(std::holds_alternative<Joined>(result));
  stepped_link.emplace(std::get<Joined>(std::move(result)));
  Guest2Host& own = stepped_link->link;
  const auto send = [&](int n) {
    ASSERT_TRUE(own.rx.budget->acquire(net::session::message_bytes(chat(n))));
    own.rx.channel.send({0, chat(n), std::nullopt});
  };
  constexpr int BURST = 500;  // a few messages a tick: seconds of the clock
  for (int n = 0; n < BURST; ++n) send(n);
  const std::chrono::nanoseconds burst_began = stepped.moved();
  int handled = 0;
  while (handled < BURST && own.connected) handled += static_cast<int>(own.tick().size());
  EXPECT_TRUE(own.connected) << "a burst that drains is no flood";
  EXPECT_EQ(handled, BURST);
  EXPECT_GT(stepped.moved() - burst_began, 3 * options.flood_deadline) << "the burst outlasted no deadline";

  for (int n = 0; n < 50; ++n) send(n);
  const std::chrono::nanoseconds flood_began = stepped.moved();
  for (int ticks = 0; ticks < 10000 && own.connected; ++ticks) {
    const int taken = static_cast<int>(own.tick().size());
    for (int n = 0; n < taken && own.connected; ++n) send(n);  // as many as the tick took: the backlog stays
  }
  EXPECT_FALSE(own.connected) << "a host that keeps its backlog is kept";
  EXPECT_GE(stepped.moved() - flood_began, options.flood_deadline);
  EXPECT_LE(stepped.moved() - flood_began, 3 * options.flood_deadline);
}

// The world's edits after the Welcome hold their records' room in the reader's budget
// while they wait: however far a host sends past it, what waits stays within the budget,
// and every edit arrives. The test hands messages over as the reader does, while there is
// room, and ticks when there is none.
TEST_F(GuestBacklog, TheWorldsEditsHoldTheirRoomInTheBudgetWhileTheyWait) {
  edits = full_welcome_world();
  constexpr size_t BUDGET = size_t{1} << 20;
  constexpr int EDITS = 200'000;
  Guest2Host& link = link_with(1, BUDGET);
  const size_t one = net::session::message_bytes(past(0));
  int fed = 0, taken = 0;
  size_t most = 0;
  while (taken < EDITS) {
    while (fed < EDITS && link.waiting_bytes() + one <= BUDGET) feed_held(past(fed++));
    for (const GuestEvent& e : tick()) {
      const auto* w = std::get_if<GuestEvent::World>(&e.kind);
      ASSERT_NE(w, nullptr);
      for (const auto& edit : w->edits) ASSERT_EQ(edit, past_edit(taken++));
    }
    most = std::max(most, link.waiting());
    ASSERT_LE(link.waiting() * sizeof(voxel::world::WorldEdit), BUDGET)
        << link.waiting() << " edits wait after " << fed << " sent: the budget holds them no room";
  }
  EXPECT_GT(most, BUDGET / sizeof(voxel::world::WorldEdit) / 2) << "the budget was never filled: the test shows nothing";
  EXPECT_TRUE(link.connected);
  EXPECT_EQ(link.waiting_bytes(), 0u);
}

TEST_F(GuestBacklog, TheEndOfTheConnectionComesAfterWhatArrivedBeforeIt) {
  Guest2Host& link = link_with(2);
  for (int n = 0; n < 3; ++n) feed(chat(n));
  feed(std::nullopt);
  EXPECT_EQ(tick(), (std::vector<GuestEvent>{chat_event(0), chat_event(1)}));
  EXPECT_TRUE(link.connected);
  EXPECT_EQ(tick(), (std::vector<GuestEvent>{chat_event(2)}));
  EXPECT_FALSE(link.connected);
}

// The reader holds at most the budget between it and the ticks, whatever the host sends:

// A host on `listener` that welcomes one guest, then sends it `count` messages made by
// `make` as fast as the socket takes them (blocking once the guest's reader stops and the
// socket buffers are full), then waits for the guest to hang up.
template <typename Make>
std::thread welcome_then_send(net::socket::TcpListener& listener, uint32_t count, Make make) {
  return std::thread([&listener, count, make] {
    auto stream = listener.accept();
    if (!stream) return;
    stream->set_read_timeout(5000ms);
    (void)Msg::read_from(*stream);
    (void)Msg{Msg::Welcome{1, 2, false, 0, {}}}.write_to(*stream);
    for (uint32_t n = 0; n < count; ++n) {
      if (make(n).write_to(*stream)) return;
    }
    std::array<uint8_t, 1> rest{};
    stream->read_some(rest);
  });
}
// it stops reading, and every message still comes through in order as ticks make room.
TEST(GuestReader, TheBytesWaitingForTheTicksStayWithinTheBudget) {
  net::socket::TcpListener listener = *net::socket::TcpListener::bind(net::socket::Address::loopback_v4(0));
  constexpr int COUNT = 3000;
  constexpr size_t BUDGET = 64 * 1024;
  const size_t one = net::session::message_bytes(chat(COUNT));
  std::thread host = welcome_then_send(listener, COUNT, [](uint32_t n) { return chat(static_cast<int>(n)); });
  net::session::GuestOptions options = quick_options();
  options.max_waiting_bytes = BUDGET;
  auto joined = Guest2Host::connect(net::socket::Address::loopback_v4(listener.local_address()->port), 0, options);
  ASSERT_TRUE(std::holds_alternative<Joined>(joined));
  Guest2Host& link = std::get<Joined>(joined).link;

  // The reader fills the budget and then waits: held stays within it, far short of all.
  ASSERT_TRUE(poll_until([&] { return link.waiting_bytes() + one > BUDGET; }, [] {}));
  std::this_thread::sleep_for(100ms);
  EXPECT_LE(link.waiting_bytes(), BUDGET);
  EXPECT_LT(link.waiting(), size_t{COUNT});

  int next = 0;
  bool in_order = true;
  ASSERT_TRUE(poll_until([&] { return next == COUNT; },
                         [&] {
                           for (const GuestEvent& e : link.tick()) {
                             in_order = in_order && e == chat_event(next);
                             ++next;
                           }
                           EXPECT_LE(link.waiting_bytes(), BUDGET);
                         }));
  EXPECT_TRUE(in_order);
  EXPECT_TRUE(link.connected);
  link.stream.shutdown();
  host.join();
}

// Full-size thrown-item lists, each about a megabyte in memory: the reader holds a few
// at most, the ticks handle only the newest waiting, and the last one always arrives.
// Once the link ends, nothing is held any more.
TEST(GuestReader, FullSizeDropsWaitWithinTheBudgetAndOnlyTheNewestIsHandled) {
  net::socket::TcpListener listener = *net::socket::TcpListener::bind(net::socket::Address::loopback_v4(0));
  constexpr uint32_t COUNT = 40;
  constexpr size_t BUDGET = 4 << 20;
  auto list = [](uint32_t n) {
    Msg::Drops drops;
    drops.drops.assign(net::protocol::MAX_DROPS, net::protocol::DropState{n, 1, 2, 3, 3, 1});
    return Msg{std::move(drops)};
  };
  const size_t one = net::session::message_bytes(list(0));
  std::thread host = welcome_then_send(listener, COUNT, list);
  net::session::GuestOptions options = quick_options();
  options.max_waiting_bytes = BUDGET;
  auto joined = Guest2Host::connect(net::socket::Address::loopback_v4(listener.local_address()->port), 0, options);
  ASSERT_TRUE(std::holds_alternative<Joined>(joined));
  Guest2Host& link = std::get<Joined>(joined).link;

  ASSERT_TRUE(poll_until([&] { return link.waiting_bytes() + one > BUDGET; }, [] {}));
  std::this_thread::sleep_for(100ms);
  EXPECT_LE(link.waiting_bytes(), BUDGET) << "about " << BUDGET / one << " lists at most";

  std::vector<uint32_t> handled;  // the first record's id of each list handled
  ASSERT_TRUE(poll_until([&] { return !handled.empty() && handled.back() == COUNT - 1; },
                         [&] {
                           for (const GuestEvent& e : link.tick()) {
                             handled.push_back(std::get<GuestEvent::Drops>(e.kind).drops.at(0).id);
                             EXPECT_LE(link.waiting_bytes(), BUDGET);
                           }
                         }));
  EXPECT_LT(handled.size(), size_t{COUNT}) << "older lists still waiting were replaced";
  EXPECT_TRUE(std::is_sorted(handled.begin(), handled.end()));
  EXPECT_TRUE(link.connected);

  link.stream.shutdown();
  ASSERT_TRUE(poll_until([&] { return !link.connected; }, [&] { link.tick(); }));
  EXPECT_EQ(link.waiting_bytes(), 0u);
  EXPECT_EQ(link.waiting(), 0u);
  host.join();
}

// A world far larger than the reader's budget: the Welcome and then its follow-up of
// SetBlocks many budgets long, sent as fast as the socket takes them, as a host greets.
// Every edit arrives, in order, as the world's, and what follows is the players' again.
TEST(GuestReader, AWorldManyBudgetsPastTheWelcomeArrivesWhole) {
  // Fifty budgets of SetBlocks as they stand on the wire: each edit keeps only a few bytes
  // once it is taken, so this is still a dozen budgets of what waits.
  constexpr size_t FOLLOW_UP = 40'000;
  constexpr size_t BUDGET = 64 * 1024;  // a few hundred SetBlocks
  voxel::world::EditMap world;
  for (size_t i = 0; i < net::protocol::MAX_WELCOME_EDITS + FOLLOW_UP; ++i) {
    world.set(static_cast<int32_t>(i % 1000) - 500, static_cast<int32_t>(i / 1000 % 200),
              static_cast<int32_t>(i / 200'000) * 7, static_cast<uint8_t>(i % 5));
  }
  const std::vector<voxel::world::WorldEdit> all = world.list();
  ASSERT_EQ(all.size(), net::protocol::MAX_WELCOME_EDITS + FOLLOW_UP);
  net::socket::TcpListener listener = *net::socket::TcpListener::bind(net::socket::Address::loopback_v4(0));
  const Msg live_edit{Msg::SetBlock{all.front().x, all.front().y, all.front().z, 7}};
  std::thread host([&] {
    auto stream = listener.accept();
    if (!stream) return;
    stream->set_read_timeout(30000ms);
    (void)Msg::read_from(*stream);
    for (const Msg& part : net::protocol::split_welcome(Msg::Welcome{1, 2, false, 0, all})) {
      if (part.write_to(*stream)) return;
    }
    (void)chat(0).write_to(*stream);
    (void)live_edit.write_to(*stream);
    std::array<uint8_t, 1> rest{};
    stream->read_some(rest);
  });
  net::session::GuestOptions options = net::testing::patient_guest();
  options.max_waiting_bytes = BUDGET;
  auto joined = Guest2Host::connect(net::socket::Address::loopback_v4(listener.local_address()->port), 0, options);
  ASSERT_TRUE(std::holds_alternative<Joined>(joined));
  Joined& j = std::get<Joined>(joined);
  ASSERT_EQ(j.edits.size(), net::protocol::MAX_WELCOME_EDITS);

  std::vector<voxel::world::WorldEdit> got = j.edits;
  std::vector<GuestEvent> after;
  size_t most_held = 0;
  // Not ASSERT: the host's thread must still be joined. Under Wine, with every suite
  // running at once, a test tick's small share takes this world in over many seconds.
  EXPECT_TRUE(poll_until([&] { return after.size() == 2 || !j.link.connected; },
                         [&] {
                           j.link.tick([&](GuestEvent& e) {
                             if (auto* w = std::get_if<GuestEvent::World>(&e.kind)) {
                               EXPECT_TRUE(after.empty()) << "the world comes before what follows it";
                               got.insert(got.end(), w->edits.begin(), w->edits.end());
                             } else {
                               after.push_back(std::move(e));
                             }
                           });
                           most_held = std::max(most_held, j.link.waiting_bytes());
                         },
                         120s));
  EXPECT_TRUE(j.link.connected);
  EXPECT_TRUE(got == all) << "every edit, in order: " << got.size() << " of " << all.size();
  EXPECT_EQ(after, (std::vector<GuestEvent>{chat_event(0), live(live_edit)}));
  EXPECT_LE(most_held, BUDGET);
  EXPECT_FALSE(j.link.following());
  j.link.stream.shutdown();
  host.join();
}

TEST_F(GuestLink, AQuietHostDoesNotEndTheLinkAfterTheWelcome) {
  net::session::GuestOptions options;
  options.reply_deadline = 1000ms;  // for the reply only
  auto second = join(0, options);
  ASSERT_TRUE(std::holds_alternative<Joined>(second));
  std::this_thread::sleep_for(1500ms);
  std::get<Joined>(second).link.tick();
  EXPECT_TRUE(std::get<Joined>(second).link.connected);
}

TEST_F(GuestLink, TheLinkIsLostWhenTheHostLeaves) {
  host.reset();
  Guest2Host& link = guest->link;
  ASSERT_TRUE(poll_until([&] { return !link.connected; }, [&] { link.tick(); }));
  // Writing to the ended connection fails and keeps the link lost.
  for (int i = 0; i < 3; ++i) link.send(Msg{Msg::PlayerState{}});
  EXPECT_FALSE(link.connected);
}

TEST_F(GuestLink, AFailedWriteLosesTheLinkAtOnce) {
  Guest2Host& link = guest->link;
  link.stream.shutdown();
  link.send(Msg{Msg::Chat{0, "x"}});
  EXPECT_FALSE(link.connected);
}

TEST_F(GuestLink, DroppingTheLinkEndsTheConnectionForTheHost) {
  const uint8_t id = guest->link.id;
  guest.reset();
  ASSERT_TRUE(pump_until([&] { return count_left() == 1; }));
  EXPECT_TRUE(host->remote_players().empty());
  const auto left = std::find_if(events.begin(), events.end(), [](const net::session::HostEvent& e) {
    return std::holds_alternative<net::session::HostEvent::Left>(e.kind);
  });
  EXPECT_EQ(std::get<net::session::HostEvent::Left>(left->kind).id, id) << "the leaver is named";
}

}  // namespace
