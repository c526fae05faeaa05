// The host's time limits crossed by its own work: its clock moves on a step each time it
// is read, so the hand-shake and flood deadlines pass as the ticks go, never because the
// test moved the time or the machine was slow; the send time-out is the system's own wait.
// And the ids of guests dropped while their reader waited for room come back.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "net/greeting.hpp"
#include "net/host.hpp"
#include "net/reader.hpp"
#include "session_support.hpp"

namespace host_limits_test {

using namespace std::chrono_literals;
using net::protocol::Msg;
using net::session::HostEvent;
using net::testing::RawClient;
using net::testing::SteppedClock;

class HostLimits : public net::testing::HostTest {
 protected:
  void open_stepped(net::session::HostOptions options, std::chrono::nanoseconds step = 1ms) {
    stepped.emplace(step);
    options.clock = stepped->clock();
    options.announce = false;
    host = net::session::Host::open(0, false, options);
    ASSERT_TRUE(host) << "cannot open a host on loopback";
  }
  template <typename T>
  size_t count_of() const {
    return std::count_if(events.begin(), events.end(), [](const HostEvent& e) { return std::holds_alternative<T>(e.kind); });
  }
  // Says Hello on `client` and ticks until the host has joined it: its id.
  uint8_t join_raw(RawClient& client) {
    const size_t before = count_of<HostEvent::Joined>();
    client.send(Msg{Msg::Hello{net::protocol::PROTOCOL_VERSION, 0}});
    EXPECT_TRUE(pump_until([&] { return count_of<HostEvent::Joined>() > before; })) << "not joined";
    for (auto e = events.rbegin(); e != events.rend(); ++e) {
      if (const auto* joined = std::get_if<HostEvent::Joined>(&e->kind)) return joined->id;
    }
    return 0;
  }
  static std::vector<uint8_t> chats(int count) {
    std::vector<uint8_t> bytes;
    for (int n = 0; n < count; ++n) net::session::append_frame(bytes, Msg{Msg::Chat{0, std::to_string(n)}});
    return bytes;
  }

  std::optional<SteppedClock> stepped;
};

// A connection that says nothing is closed once the ticks have taken the hand-shake's
// deadline; one whose Hello comes late within it joins.
TEST_F(HostLimits, ASilentConnectionIsClosedAtTheHandShakeDeadlineByTheTicksAlone) {
  net::session::HostOptions options;
  options.hello_deadline = 1000ms;
  open_stepped(options);
  RawClient silent = raw();
  ASSERT_TRUE(pump_until([&] { return host->pending_count() == 1; }));
  const std::chrono::nanoseconds accepted = stepped->moved();
  RawClient late = raw();
  ASSERT_TRUE(pump_until([&] { return host->pending_count() == 2; }));
  ASSERT_TRUE(pump_until([&] { return stepped->moved() - accepted >= 500ms; }));
  late.send(Msg{Msg::Hello{net::protocol::PROTOCOL_VERSION, 0}});
  ASSERT_TRUE(pump_until([&] { return host->pending_count() == 0; })) << "the silent connection is kept";
  EXPECT_GE(stepped->moved() - accepted, 990ms) << "closed before its deadline";
  EXPECT_TRUE(silent.closed_silently());
  EXPECT_EQ(count_of<HostEvent::Joined>(), 1u) << "the late Hello joins";
  EXPECT_EQ(host->remote_players().size(), 1u);
}

// A guest over its share at the end of every tick for the flood deadline is dropped; a
// burst that drains sooner is not.
TEST_F(HostLimits, AGuestWhoseBacklogOutlastsTheFloodDeadlineIsDroppedAndABurstIsNot) {
  net::session::HostOptions options;
  options.share_per_guest = 1;
  options.flood_deadline = 1000ms;
  open_stepped(options);
  RawClient guest = raw();
  join_raw(guest);

  const std::vector<uint8_t> burst = chats(20);
  ASSERT_FALSE(net::protocol::write_all(guest.stream, burst));
  ASSERT_TRUE(pump_until([&] { return count_of<HostEvent::Chat>() == 20; }));
  EXPECT_EQ(count_left(), 0u) << "a burst that drains is no flood";

  constexpr int FLOOD = 5000;  // a tick reads the clock at least once: seconds of it
  const std::chrono::nanoseconds started = stepped->moved();
  const std::vector<uint8_t> flood = chats(FLOOD);
  ASSERT_FALSE(net::protocol::write_all(guest.stream, flood));
  ASSERT_TRUE(pump_until([&] { return count_left() == 1; })) << "the flood is served to its end";
  EXPECT_GE(stepped->moved() - started, 1000ms) << "dropped before the deadline";
  EXPECT_LT(count_of<HostEvent::Chat>(), size_t{20 + FLOOD});
  EXPECT_TRUE(host->remote_players().empty());
}

// A stream that reads at most `piece` bytes at a time, a few milliseconds apart: a guest
// on a slow link that still takes bytes all the time.
struct Steady final : net::socket::Stream {
  net::socket::Stream& stream;
  size_t piece;
  Steady(net::socket::Stream& stream, size_t piece) : stream(stream), piece(piece) {}
  net::socket::IoResult read_some(std::span<uint8_t> into) override {
    std::this_thread::sleep_for(2ms);
    return stream.read_some(into.first(std::min(into.size(), piece)));
  }
  net::socket::IoResult write_some(std::span<const uint8_t> bytes) override { return stream.write_some(bytes); }
};

// A guest that takes no byte for the send time-out is dropped while a big world is on its
// way; one that takes it steadily, however slowly, gets all of it and stays.
TEST_F(HostLimits, AGuestThatTakesNothingForTheSendTimeOutIsDroppedOneTakingSteadilyIsKept) {
  constexpr size_t MORE = 400'000;  // about 7 MB of SetBlocks: more than the connection buffers
  for (size_t i = 0; i < net::protocol::MAX_WELCOME_EDITS + MORE; ++i) {
    edits.set(static_cast<int32_t>(i % 256), 10, static_cast<int32_t>(i / 256), 3);
  }
  net::session::HostOptions options;
  options.send_timeout = 2000ms;  // a steady guest's pauses are a few milliseconds
  open_stepped(options);
  RawClient stopped = raw();
  stopped.stream.set_receive_buffer(4096);
  const uint8_t stopped_id = join_raw(stopped);
  RawClient steady = raw();
  const uint8_t steady_id = join_raw(steady);

  std::atomic<size_t> set_blocks = 0;
  std::atomic<bool> done = false;
  std::thread reader([&] {
    Steady slow(steady.stream, 32 << 10);
    net::session::ReadAhead frames(slow);  // the frames out of memory, the stream's pieces slowly
    while (set_blocks < MORE) {
      auto next = Msg::read_from(frames);
      auto* msg = std::get_if<Msg>(&next);
      if (msg == nullptr) break;
      if (std::holds_alternative<Msg::SetBlock>(msg->kind)) ++set_blocks;
    }
    done = true;
  });
  const bool dropped = pump_until([&] { return count_left() == 1; });
  const bool all_read = pump_until([&] { return done.load(); }, 120000ms);
  if (!all_read) steady.stream.shutdown();
  reader.join();
  EXPECT_TRUE(dropped) << "the guest that takes nothing is kept";
  EXPECT_TRUE(all_read);
  EXPECT_EQ(set_blocks.load(), MORE);
  EXPECT_FALSE(host->remote_players().contains(stopped_id));
  EXPECT_TRUE(host->remote_players().contains(steady_id)) << "the steady guest was dropped";
  EXPECT_EQ(count_left(), 1u);
}

// A guest dropped while its reader waits for room (it sent more than the reader may hold)
// gives its id back once that reader has ended: hundreds of such drops, more than there
// are ids, and the host still welcomes the next guest.
TEST_F(HostLimits, GuestsDroppedWhileTheirReaderWaitsForRoomGiveTheirIdsBack) {
  // A world of a full Welcome and more: no tick makes all of it, so what the host sends
  // besides waits behind the greeting.
  for (size_t i = 0; i < net::protocol::MAX_WELCOME_EDITS + 1000; ++i) {
    edits.set(static_cast<int32_t>(i % 256), 10, static_cast<int32_t>(i / 256), 3);
  }
  net::session::HostOptions options;
  options.max_waiting_bytes = 1;  // one message at a time between a reader and the ticks
  options.max_queued_bytes = 1;   // a second frame waiting behind the first drops the guest
  open_stepped(options);
  std::vector<uint8_t> hello_and_chats;
  net::session::append_frame(hello_and_chats, Msg{Msg::Hello{net::protocol::PROTOCOL_VERSION, 0}});
  for (int n = 0; n < 3; ++n) net::session::append_frame(hello_and_chats, Msg{Msg::Chat{0, "waits"}});
  for (int round = 0; round < 300; ++round) {
    RawClient guest = raw();
    // All at once, so the reader reads them in one go and then waits for room.
    ASSERT_FALSE(net::protocol::write_all(guest.stream, hello_and_chats));
    const size_t before = count_of<HostEvent::Joined>();
    ASSERT_TRUE(pump_until([&] { return count_of<HostEvent::Joined>() > before; })) << "round " << round;
    // No tick now: the reader hands over one chat and waits for room for the next, and
    // the greeting is still being made.
    ASSERT_TRUE(net::testing::poll_until([&] { return host->waiting_bytes() > 0; }, [] {}));
    host->broadcast(Msg{Msg::Chat{0, "one"}});
    host->broadcast(Msg{Msg::Chat{0, "two"}});
    ASSERT_TRUE(pump_until([&] { return count_left() == static_cast<size_t>(round + 1); })) << "round " << round;
  }
  EXPECT_TRUE(pump_until([&] { return host->waiting_bytes() == 0; }));
  EXPECT_TRUE(std::holds_alternative<net::session::Joined>(join())) << "no id left for a guest";
}

}  // namespace host_limits_test
