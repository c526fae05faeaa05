// A LAN host that answers slowly, for the test of the real game's join: it announces a
// game by beacon, and answers each Hello with a well-formed Welcome sent one byte every
// few seconds. It notes what happened on each connection, one line each, with the time
// on CLOCK_MONOTONIC (seconds), which every process of the machine shares:
//   "hello <t> <n>"    connection n sent its Hello; the trickle starts
//   "complete <t> <n>" the whole Welcome went out on connection n
//   "gone <t> <n>"     the guest ended connection n before that
// Runs until killed.
//   lan_slow_host <game port> <milliseconds per byte>
#include <array>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "base/parse.hpp"
#include "net/discovery.hpp"
#include "net/protocol.hpp"
#include "net/socket.hpp"

namespace {

std::mutex out_mutex;

void note(const char* what, int n) {
  const double t = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  std::lock_guard lock(out_mutex);
  std::printf("%s %.3f %d\n", what, t, n);
  std::fflush(stdout);
}

// The frame of a Welcome, as write_to puts it on the wire.
struct Collect final : net::socket::Stream {
  std::vector<uint8_t> bytes;
  net::socket::IoResult read_some(std::span<uint8_t>) override { return {0, 0}; }
  net::socket::IoResult write_some(std::span<const uint8_t> b) override {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return {b.size(), 0};
  }
};

void serve(net::socket::TcpStream stream, int n, std::chrono::milliseconds per_byte) {
  if (!std::holds_alternative<net::protocol::Msg>(net::protocol::Msg::read_from(stream))) return;
  note("hello", n);
  Collect welcome;
  (void)net::protocol::Msg{net::protocol::Msg::Welcome{1, 20260901, false, 100.0f, {}}}.write_to(welcome);
  // The guest's end of the connection is watched on a second handle: a closed connection
  // shows there at once, where a write would notice it only a byte or two later.
  std::optional<net::socket::TcpStream> watch = stream.duplicate();
  std::thread([watch = std::move(watch), n]() mutable {
    if (!watch) return;
    std::array<uint8_t, 64> sink{};
    for (;;) {
      net::socket::IoResult got = watch->read_some(sink);
      if (got.error != 0 || got.bytes == 0) break;
    }
    note("gone", n);
  }).detach();
  for (uint8_t byte : welcome.bytes) {
    std::this_thread::sleep_for(per_byte);
    if (stream.write_some(std::span<const uint8_t>(&byte, 1)).error != 0) return;
  }
  note("complete", n);
  std::this_thread::sleep_for(std::chrono::hours(1));  // holds the connection open
}

}  // namespace

int main(int argc, char** argv) {
  const auto port = argc == 3 ? base::parse::parse_int<uint16_t>(argv[1]) : std::nullopt;
  const auto per_byte = argc == 3 ? base::parse::parse_int<uint32_t>(argv[2]) : std::nullopt;
  if (!port || !per_byte) {
    std::fprintf(stderr, "usage: %s <game port> <milliseconds per byte>\n", argv[0]);
    return 1;
  }
  auto listener = net::socket::TcpListener::bind(net::socket::Address::any_v4(*port));
  auto beacon = net::discovery::Beacon::create(*port, 3, false);
  if (!listener || !beacon || !listener->set_nonblocking(true)) {
    std::fprintf(stderr, "lan_slow_host: cannot listen on %u or announce\n", *port);
    return 1;
  }
  int connections = 0;
  for (;;) {
    beacon->tick();
    while (std::optional<net::socket::TcpStream> stream = listener->accept()) {
      stream->set_blocking(true);
      std::thread(serve, std::move(*stream), ++connections, std::chrono::milliseconds(*per_byte)).detach();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}
