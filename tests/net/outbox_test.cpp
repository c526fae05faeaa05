// A guest's outgoing queue on the host over a real loopback connection, the guest's end
// read by the test: the greeting's time a tick, measured on a clock that moves as it is
// read, frames longer than the writer's batch, and the writer's end with its queue's.
#include "net/outbox.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "thread_names.hpp"
#include "session_support.hpp"

namespace outbox_test {

using namespace std::chrono_literals;
using net::protocol::Msg;
using net::session::Frame;
using net::session::Greeting;
using net::session::Outbox;
using net::testing::poll_until;
using net::testing::SteppedClock;

// Both ends of one loopback connection: the host's, given to the outbox, and the guest's.
struct Ends {
  net::socket::TcpStream host, guest;
};

Ends connected() {
  auto listener = net::socket::TcpListener::bind(net::socket::Address::loopback_v4(0));
  EXPECT_TRUE(listener);
  auto guest = net::socket::TcpStream::connect(net::socket::Address::loopback_v4(listener->local_address()->port), 2000ms);
  EXPECT_TRUE(guest);
  auto host = listener->accept();
  EXPECT_TRUE(host);
  guest->set_read_timeout(30000ms);  // what the test waits for comes, or the writer is broken
  return Ends{std::move(*host), std::move(*guest)};
}

// A world of one full Welcome and `more` edits after it, in the map's order.
voxel::world::EditMap world_of(size_t more) {
  voxel::world::EditMap edits;
  for (size_t i = 0; i < net::protocol::MAX_WELCOME_EDITS + more; ++i) {
    edits.set(static_cast<int32_t>(i % 256), 10, static_cast<int32_t>(i / 256), 3);
  }
  return edits;
}

size_t thread_count(const std::string& name) { return test_threads::thread_names().count(name); }

// Each feed spends at most the greeting's time of its clock (past the piece it always
// makes), however far the guest's reading lets it go; on a machine whose every piece takes
// a second it still makes one a tick, and the guest gets the whole world either way.
TEST(Outbox, AFeedSpendsAtMostTheGreetingsTimeAndTheGreetingGoesOnEveryFeed) {
  constexpr size_t MORE = 160'000;  // about 3 MB of SetBlocks: more than the greeting keeps ahead
  const voxel::world::EditMap edits = world_of(MORE);
  for (const std::chrono::nanoseconds step : {std::chrono::nanoseconds(1ms), std::chrono::nanoseconds(1s)}) {
    Ends ends = connected();
    SteppedClock clock(step);
    std::optional<Outbox> outbox = Outbox::open(std::move(ends.host), 5, Greeting(5, 42, false, 1.0f), size_t{8} << 20);
    ASSERT_TRUE(outbox);
    size_t welcome_edits = 0, set_blocks = 0;
    std::thread guest([&] {
      auto welcome = Msg::read_from(ends.guest);
      if (auto* msg = std::get_if<Msg>(&welcome); msg && std::holds_alternative<Msg::Welcome>(msg->kind)) {
        welcome_edits = std::get<Msg::Welcome>(msg->kind).edits.size();
      }
      while (set_blocks < MORE) {
        auto next = Msg::read_from(ends.guest);
        auto* msg = std::get_if<Msg>(&next);
        if (msg == nullptr || !std::holds_alternative<Msg::SetBlock>(msg->kind)) break;
        ++set_blocks;
      }
    });
    std::chrono::nanoseconds longest{0};
    int feeds = 0;
    const bool greeted = poll_until([&] { return !outbox->greeting(); },
                                    [&] {
                                      const std::chrono::nanoseconds before = clock.moved();
                                      outbox->feed(edits, clock.clock());
                                      longest = std::max(longest, clock.moved() - before);
                                      ++feeds;
                                    },
                                    120000ms);
    guest.join();
    EXPECT_TRUE(greeted) << "step " << step.count() << " ns";
    // Its first read, then one a piece until the time is spent: one piece past the time.
    const std::chrono::nanoseconds time = net::session::GREETING_TIME_PER_TICK;
    EXPECT_LE(longest, std::max(time, step) + step)
        << "step " << step.count() << " ns, " << feeds << " feeds";
    EXPECT_GT(feeds, 3) << "one feed made the whole greeting: nothing held it to its time";
    if (step > time) {
      // A piece costs more than the time, so no feed makes a second: there are as many
      // feeds as the greeting has pieces, however fast the writer and the guest take them.
      using net::session::GREETING_PIECE;
      constexpr size_t per_call = GREETING_PIECE / net::protocol::EDIT_RECORD;
      constexpr size_t set_block = 4 + 1 + voxel::world::WORLD_EDIT_SIZE;  // each piece ends past its size
      constexpr size_t pieces = (net::protocol::MAX_WELCOME_EDITS + per_call - 1) / per_call +
                                MORE * set_block / (GREETING_PIECE + set_block);
      EXPECT_GE(static_cast<size_t>(feeds), pieces) << "a feed made more than one piece of a second each";
    }
    EXPECT_EQ(welcome_edits, net::protocol::MAX_WELCOME_EDITS) << "step " << step.count() << " ns";
    EXPECT_EQ(set_blocks, MORE) << "step " << step.count() << " ns";
    EXPECT_FALSE(outbox->failed());
  }
}

// A frame longer than what the writer joins at once (a full list of thrown items) goes out
// whole, and so does what was queued behind it.
TEST(Outbox, AFrameLongerThanTheWritersBatchGoesOutAndTheQueueGoesOn) {
  Ends ends = connected();
  const SteppedClock clock(1ms);
  std::optional<Outbox> outbox = Outbox::open(std::move(ends.host), 6, Greeting(6, 42, false, 1.0f), size_t{8} << 20);
  ASSERT_TRUE(outbox);
  outbox->feed(voxel::world::EditMap{}, clock.clock());
  ASSERT_FALSE(outbox->greeting()) << "an empty world's greeting is its Welcome alone";
  Msg::Drops list;
  list.drops.assign(net::protocol::MAX_DROPS, net::protocol::DropState{1, 2, 3, 4, 5, 1});
  const Msg drops{list};
  ASSERT_GT(Frame::of(drops).bytes->size(), size_t{64} << 10);
  ASSERT_TRUE(outbox->push(Frame::of(Msg{Msg::Chat{1, "before"}})));
  ASSERT_TRUE(outbox->push(Frame::of(drops)));
  ASSERT_TRUE(outbox->push(Frame::of(Msg{Msg::Chat{1, "after"}})));

  const std::vector<Msg> expected{Msg{Msg::Chat{1, "before"}}, drops, Msg{Msg::Chat{1, "after"}}};
  auto welcome = Msg::read_from(ends.guest);
  ASSERT_TRUE(std::holds_alternative<Msg>(welcome));
  EXPECT_TRUE(std::holds_alternative<Msg::Welcome>(std::get<Msg>(welcome).kind));
  for (const Msg& want : expected) {
    auto got = Msg::read_from(ends.guest);
    ASSERT_TRUE(std::holds_alternative<Msg>(got)) << "the writer stopped before a frame of " << want.encode().size() << " bytes";
    EXPECT_EQ(std::get<Msg>(got), want);
  }
  EXPECT_FALSE(outbox->failed());
  EXPECT_EQ(outbox->queued_bytes(), 0u);
}

// A guest that leaves takes its writer with it: the thread ends, and with it the writer's
// handle of the connection. The writer that waits for frames ends at once; one held in a
// write (the guest reads nothing) ends when the host ends the connection, as it does
// when it drops a guest.
TEST(Outbox, ALetGoOutboxEndsItsWriterAndClosesItsHandle) {
  const std::string writer = "net-writer-8";
  for (bool writing : {false, true}) {
    Ends ends = connected();
    std::optional<net::socket::TcpStream> host_own;  // the host's own handle, as a peer's stream
    if (writing) host_own = ends.host.duplicate();
    const SteppedClock clock(1ms);
    std::optional<Outbox> outbox = Outbox::open(std::move(ends.host), 8, Greeting(8, 42, false, 1.0f), size_t{64} << 20);
    ASSERT_TRUE(outbox);
    outbox->feed(voxel::world::EditMap{}, clock.clock());
    auto welcome = Msg::read_from(ends.guest);
    ASSERT_TRUE(std::holds_alternative<Msg>(welcome));
    ASSERT_TRUE(poll_until([&] { return thread_count(writer) == 1; }, [] {})) << "the writer never named itself";
    if (writing) {
      // More than the connection's buffers hold: the writer is held in a write.
      Msg::Drops list;
      list.drops.assign(net::protocol::MAX_DROPS, net::protocol::DropState{1, 2, 3, 4, 5, 1});
      const Frame frame = Frame::of(Msg{list});
      for (int n = 0; n < 32; ++n) ASSERT_TRUE(outbox->push(frame));
    }
    outbox.reset();
    if (host_own) host_own->shutdown();
    if (!poll_until([&] { return thread_count(writer) == 0; }, [] {})) {
      ADD_FAILURE() << "the writer lives on, writing " << writing;
      continue;
    }
    // The guest reads to the end: no handle of the host's keeps the connection.
    std::vector<uint8_t> rest(64 << 10);
    bool ended = false;
    for (int reads = 0; reads < 10000 && !ended; ++reads) {
      const net::socket::IoResult got = ends.guest.read_some(rest);
      ended = got.error != 0 || got.bytes == 0;
    }
    EXPECT_TRUE(ended) << "writing " << writing;
  }
}

}  // namespace outbox_test
