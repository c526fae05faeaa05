// What the session tests share: a clock they step, a host on loopback ticked by the test,
// guests joined through the real guest link, and raw clients that speak frames by hand.
// Real sockets are unavoidable here; waits are short polls with a deadline.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include "net/guest.hpp"
#include "net/host.hpp"
#include "voxel/stream.hpp"

namespace net::testing {

using namespace std::chrono_literals;

struct FakeClock {
  std::shared_ptr<clock::Instant> now = std::make_shared<clock::Instant>(std::chrono::hours(1));
  clock::Clock clock() const {
    return [now = now] { return *now; };
  }
  void advance(std::chrono::milliseconds by) const { *now += by; }
};

// A clock that moves on by `step` each time it is read, so a time limit is crossed by the
// code's own work (a tick that reads it often has spent longer) and never by the machine's
// speed. Reads from several threads each move it on once.
struct SteppedClock {
  std::shared_ptr<std::atomic<int64_t>> ns = std::make_shared<std::atomic<int64_t>>(0);
  std::chrono::nanoseconds step;

  explicit SteppedClock(std::chrono::nanoseconds step) : step(step) {}
  clock::Clock clock() const {
    return [ns = ns, step = step.count()] {
      return clock::Instant(std::chrono::hours(1)) + std::chrono::nanoseconds(ns->fetch_add(step));
    };
  }
  // How far it has moved, without moving it.
  std::chrono::nanoseconds moved() const { return std::chrono::nanoseconds(ns->load()); }
};

// Guest options whose reply deadline only a broken hand-shake misses, however loaded the
// machine: the tests of a slow reply set their own.
inline session::GuestOptions patient_guest() {
  session::GuestOptions options;
  options.reply_deadline = 60000ms;
  return options;
}

// Polls `done` for at most `limit` of real time: generous, since a loaded machine running
// the sanitizer build can be slow, and a passing test returns as soon as it is done.
template <typename Done, typename Step>
bool poll_until(Done done, Step step, std::chrono::milliseconds limit = 30000ms) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    step();
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The events of one kind among a guest's, in their order.
template <typename T>
std::vector<T> events_of(const std::vector<session::GuestEvent>& events) {
  std::vector<T> out;
  for (const session::GuestEvent& e : events) {
    if (const T* m = std::get_if<T>(&e.kind)) out.push_back(*m);
  }
  return out;
}
// The block changes among a guest's events, the world's own and the players', as world edits.
inline std::vector<voxel::world::WorldEdit> edits_of(const std::vector<session::GuestEvent>& events) {
  std::vector<voxel::world::WorldEdit> out;
  for (const session::GuestEvent& e : events) {
    if (const auto* m = std::get_if<session::GuestEvent::SetBlock>(&e.kind)) out.push_back({m->x, m->y, m->z, m->block});
    if (const auto* w = std::get_if<session::GuestEvent::World>(&e.kind)) {
      out.insert(out.end(), w->edits.begin(), w->edits.end());
    }
  }
  return out;
}

// A connection that speaks frames by hand, for what the guest link would never send.
struct RawClient {
  socket::TcpStream stream;

  static RawClient connect(uint16_t port) {
    auto stream = socket::TcpStream::connect(socket::Address::loopback_v4(port), 2000ms);
    EXPECT_TRUE(stream) << "cannot connect to the host";
    stream->set_read_timeout(30000ms);  // what a test waits for comes at once, or it is broken
    return RawClient{std::move(*stream)};
  }
  void send(const protocol::Msg& msg) { EXPECT_FALSE(msg.write_to(stream)); }
  protocol::ReadResult read() { return protocol::Msg::read_from(stream); }
  // True when the host closed the connection without sending anything more.
  bool closed_silently() {
    auto result = read();
    auto* error = std::get_if<protocol::IoError>(&result);
    return error && (error->code == socket::ERR_UNEXPECTED_EOF || error->code == ECONNRESET);
  }
};

class HostTest : public ::testing::Test {
 protected:
  void open(session::HostOptions options = {}) {
    options.clock = clock.clock();
    options.announce = false;
    host = session::Host::open(0, false, options);
    ASSERT_TRUE(host) << "cannot open a host on loopback";
  }
  void tick() {
    for (auto& event : host->tick(42, true, 100.0f, edits)) events.push_back(std::move(event));
  }
  template <typename Done>
  bool pump_until(Done done, std::chrono::milliseconds limit = 30000ms) {
    return poll_until(done, [&] { tick(); }, limit);
  }
  // The guest link's hand-shake, with the host ticking meanwhile.
  std::variant<session::Joined, session::JoinError> join(uint32_t look = 0,
                                                         session::GuestOptions options = patient_guest()) {
    uint16_t port = host->port();
    auto joining = std::async(std::launch::async, [port, look, options] {
      return session::Guest2Host::connect(socket::Address::loopback_v4(port), look, options);
    });
    while (joining.wait_for(1ms) != std::future_status::ready) tick();
    return joining.get();
  }
  session::Joined join_ok(uint32_t look = 0) {
    auto result = join(look);
    EXPECT_TRUE(std::holds_alternative<session::Joined>(result)) << "the join failed";
    return std::get<session::Joined>(std::move(result));
  }
  RawClient raw() { return RawClient::connect(host->port()); }
  size_t count_left() const {
    return std::count_if(events.begin(), events.end(), [](const session::HostEvent& event) {
      return std::holds_alternative<session::HostEvent::Left>(event.kind);
    });
  }

  FakeClock clock;
  std::optional<session::Host> host;
  voxel::world::EditMap edits;
  std::vector<session::HostEvent> events;
};

}  // namespace net::testing
