#include "net/socket.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <future>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using net::socket::Address;
using net::socket::TcpListener;
using net::socket::TcpStream;

struct Pair {
  TcpStream client;
  TcpStream server;
};

Pair connected_pair() {
  auto listener = TcpListener::bind(Address::loopback_v4(0));
  EXPECT_TRUE(listener);
  auto client = TcpStream::connect(Address::loopback_v4(listener->local_address()->port), 1000ms);
  EXPECT_TRUE(client);
  auto server = listener->accept();
  EXPECT_TRUE(server);
  return {std::move(*client), std::move(*server)};
}

TEST(Socket, ShutdownWakesAReaderBlockedOnItsOwnHandle) {
  Pair pair = connected_pair();
  auto reader_handle = pair.server.duplicate();
  ASSERT_TRUE(reader_handle);
  auto blocked = std::async(std::launch::async, [&] {
    std::array<uint8_t, 8> buffer{};
    return reader_handle->read_some(buffer);
  });
  EXPECT_EQ(blocked.wait_for(50ms), std::future_status::timeout);
  pair.server.shutdown();
  ASSERT_EQ(blocked.wait_for(5s), std::future_status::ready);
  auto got = blocked.get();
  EXPECT_EQ(got.bytes, 0u);  // the end of the stream
  EXPECT_EQ(got.error, 0);
  // The other side sees the connection end too.
  std::array<uint8_t, 8> buffer{};
  EXPECT_EQ(pair.client.read_some(buffer).bytes, 0u);
}

TEST(Socket, ReadTimeoutIsSetAndCleared) {
  Pair pair = connected_pair();
  ASSERT_TRUE(pair.client.set_read_timeout(30ms));
  std::array<uint8_t, 4> buffer{};
  EXPECT_EQ(pair.client.read_some(buffer).error, ETIMEDOUT);
  ASSERT_TRUE(pair.client.set_read_timeout(std::nullopt));
  auto waiting = std::async(std::launch::async, [&] { return pair.client.read_some(buffer); });
  EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
  std::array<uint8_t, 2> two = {7, 9};
  EXPECT_EQ(pair.server.write_some(two).bytes, 2u);
  EXPECT_EQ(waiting.get().bytes, 2u);
}

TEST(Socket, WritesToAClosedPeerFailWithoutASignal) {
  Pair pair = connected_pair();
  { TcpStream gone = std::move(pair.server); }
  std::vector<uint8_t> bytes(4096, 1);
  int error = 0;
  for (int i = 0; i < 100 && error == 0; ++i) error = pair.client.write_some(bytes).error;
  EXPECT_TRUE(error == EPIPE || error == ECONNRESET) << error;
}

TEST(Socket, AWriteThatCannotMoveGivesUpAfterItsTimeout) {
  Pair pair = connected_pair();
  pair.client.set_write_timeout(50ms);
  std::vector<uint8_t> bytes(1 << 16, 1);
  int error = 0;
  for (int i = 0; i < 10000 && error == 0; ++i) error = pair.client.write_some(bytes).error;
  EXPECT_EQ(error, ETIMEDOUT);
}

// A peer that reads slowly but steadily is waited for however long the system takes to
// call the connection writable again (on Linux, only once a good share of a send buffer of
// megabytes drained): the time-out counts from the last byte the peer took.
TEST(Socket, AWriterWaitsForAPeerThatKeepsTakingBytes) {
  using Steady = std::chrono::steady_clock;
  constexpr auto timeout = 1000ms;
  Pair pair = connected_pair();
  ASSERT_TRUE(pair.client.set_receive_buffer(4096));
  pair.server.set_write_timeout(timeout);
  std::atomic<bool> done{false};
  std::atomic<int64_t> call_began{0};  // steady-clock ticks; 0 between calls
  auto writer = std::async(std::launch::async, [&] {
    std::vector<uint8_t> bytes(1 << 16, 7);
    Steady::duration longest{};
    for (;;) {
      const auto began = Steady::now();
      call_began = began.time_since_epoch().count();
      const int error = pair.server.write_some(bytes).error;
      call_began = 0;
      longest = std::max(longest, Steady::now() - began);
      // Once the test is done the reader goes, and the last write fails with it.
      if (done) return std::make_pair(0, longest);
      if (error != 0) return std::make_pair(error, longest);
    }
  });
  // A couple of kilobytes every 10 ms, at most 200 KB/s: slower than the system calls the
  // connection writable within a time-out, far faster than nothing. Until one write has
  // waited three time-outs for room (or the writer failed).
  std::array<uint8_t, 2048> buffer{};
  const auto give_up = Steady::now() + 60s;
  auto waited_long = [&] {
    const int64_t began = call_began;
    return began != 0 && Steady::now().time_since_epoch().count() - began > Steady::duration(3 * timeout).count();
  };
  while (!waited_long() && writer.wait_for(0ms) != std::future_status::ready && Steady::now() < give_up) {
    ASSERT_GT(pair.client.read_some(buffer).bytes, 0u);
    std::this_thread::sleep_for(10ms);
  }
  done = true;
  pair.client.shutdown();
  const auto [error, longest] = writer.get();
  EXPECT_EQ(error, 0) << "a peer that kept taking bytes was given up";
  if (longest < 3 * timeout) GTEST_SKIP() << "the send buffer never filled: no write here waits long";
}

TEST(Socket, ConnectingWhereNobodyListensFails) {
  uint16_t port = 0;
  {
    auto probe = TcpListener::bind(Address::loopback_v4(0));
    port = probe->local_address()->port;
  }
  EXPECT_FALSE(TcpStream::connect(Address::loopback_v4(port), 500ms));
  EXPECT_EQ(Address::v4({10, 213, 0, 2}, 51000).to_string(), "10.213.0.2:51000");
}

}  // namespace
