// A headless LAN guest for the tests that run the real game: joins the host at the given
// address with Guest2Host::connect, prints how the join went, then keeps the link alive
// (reading what the host sends) until it is told to end with SIGTERM or SIGINT, or the
// host drops it.
//   lan_guest <host IPv4> <game port> [packed look]
// Prints "joined <id>", "rejected <reason>" or "failed", then "left" when the link ends.
// Exit status: 0 after a join, 2 when rejected, 1 on any other failure.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "base/parse.hpp"
#include "net/guest.hpp"

namespace {

volatile std::sig_atomic_t stop_asked = 0;
void ask_stop(int) { stop_asked = 1; }

std::optional<net::socket::Ipv4> parse_ipv4(const std::string& text) {
  net::socket::Ipv4 ip{};
  size_t at = 0;
  for (size_t part = 0; part < 4; ++part) {
    size_t end = text.find('.', at);
    if ((part < 3) != (end != std::string::npos)) return std::nullopt;
    auto value = base::parse::parse_int<uint8_t>(std::string_view(text).substr(at, end - at));
    if (!value) return std::nullopt;
    ip[part] = *value;
    at = end + 1;
  }
  return ip;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s <host IPv4> <game port> [packed look]\n", argv[0]);
    return 1;
  }
  auto ip = parse_ipv4(argv[1]);
  auto port = base::parse::parse_int<uint16_t>(argv[2]);
  std::optional<uint32_t> look = argc == 4 ? base::parse::parse_int<uint32_t>(argv[3]) : std::optional<uint32_t>(1);
  if (!ip || !port || !look) {
    std::fprintf(stderr, "lan_guest: bad address, port or look\n");
    return 1;
  }
  std::signal(SIGTERM, ask_stop);
  std::signal(SIGINT, ask_stop);

  auto result = net::session::Guest2Host::connect(net::socket::Address::v4(*ip, *port), *look);
  if (auto* error = std::get_if<net::session::JoinError>(&result)) {
    if (auto* rejected = std::get_if<net::session::JoinError::Rejected>(&error->kind)) {
      std::printf("rejected %u\n", rejected->reason);
      std::fflush(stdout);
      return 2;
    }
    std::printf("failed\n");
    std::fflush(stdout);
    return 1;
  }
  net::session::Guest2Host link = std::move(std::get<net::session::Joined>(result).link);
  std::printf("joined %u\n", link.id);
  std::fflush(stdout);

  using namespace std::chrono_literals;
  while (!stop_asked && link.connected) {
    (void)link.tick();  // nothing here plays what the host sends
    std::this_thread::sleep_for(20ms);
  }
  std::printf("left\n");
  std::fflush(stdout);
  return 0;
}
