// LAN discovery: a hosted game broadcasts an 8-byte beacon once a second; every copy of the
// game listens and keeps the games heard in the last 4 s, leaving out its own. Main thread
// only; nothing here waits (the listener's socket is non-blocking).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "net/clock.hpp"
#include "net/socket.hpp"

namespace net::discovery {

constexpr uint16_t DISCOVERY_PORT = 47777;
constexpr size_t BEACON_SIZE = 8;
constexpr std::chrono::seconds BEACON_PERIOD{1};
constexpr std::chrono::seconds FORGET_AFTER{4};
constexpr int MAX_DATAGRAMS_PER_TICK = 64;  // a flood of datagrams cannot hold the frame
constexpr size_t MAX_FOUND = 32;           // games listed; more are not remembered

using Payload = std::array<uint8_t, BEACON_SIZE>;

// "QVNB", the protocol version, the game port (u16 LE), then (adventure << 7) | icon.
Payload beacon_payload(uint16_t game_port, uint8_t icon, bool adventure);

struct BeaconInfo {
  uint8_t version = 0;
  uint16_t port = 0;
  bool adventure = false;
  uint8_t icon = 0;
};
// None unless the datagram is at least 8 bytes and starts with "QVNB"; the version is not
// tested here.
std::optional<BeaconInfo> parse_beacon(std::span<const uint8_t> datagram);

struct BeaconOptions {
  clock::Clock clock = clock::steady_now;
  // Where beacons go: the limited broadcast address on the discovery port. Tests aim them
  // at a loopback socket instead.
  socket::Address target = socket::Address::v4({255, 255, 255, 255}, DISCOVERY_PORT);
};

struct Beacon {
  Payload payload{};
  socket::UdpSocket socket;
  clock::Instant next{};
  clock::Clock clock;
  socket::Address target;

  // None when its socket cannot be bound or switched to broadcast.
  static std::optional<Beacon> create(uint16_t game_port, uint8_t icon, bool adventure, BeaconOptions options = {});
  // Sends the datagram when it is due; the period does not catch up after a long frame.
  void tick();
};

struct FoundGame {
  clock::Instant last_heard{};
  socket::Address from;  // where its last beacon came from
  uint16_t port = 0;     // the game port it advertised
  bool adventure = false;
  uint8_t icon = 0;
  uint8_t version = 0;
};

struct ListenerOptions {
  clock::Clock clock = clock::steady_now;
  uint16_t port = DISCOVERY_PORT;  // 0 in tests: any free port
  // Connected to (nothing is sent) to learn the address of the default interface. A
  // documentation address: routed like any public one, owned by nobody.
  socket::Address probe = socket::Address::v4({192, 0, 2, 1}, 80);
};

struct Listener {
  std::optional<socket::UdpSocket> socket;  // none when the port is taken: discovery is off
  std::vector<socket::Ipv4> local_ips;      // 127.0.0.1 and this machine's own addresses
  std::vector<FoundGame> found;             // in the order first heard, at most MAX_FOUND
  clock::Clock clock;

  static Listener create(ListenerOptions options = {});
  // Reads what arrived (at most MAX_DATAGRAMS_PER_TICK datagrams), then forgets own games
  // and games silent for 4 s. `own_port` is the game port while this copy hosts.
  void tick(std::optional<uint16_t> own_port);
  // Takes one datagram as if it had arrived from `from` (the step `tick` applies to each).
  void hear(const socket::Address& from, std::span<const uint8_t> datagram, std::optional<uint16_t> own_port);
  // The port the socket is bound to, 0 without one.
  uint16_t bound_port() const;
};

// Whether a beacon (or a game heard) is this machine's own.
bool is_own_beacon(const socket::Address& sender, std::optional<uint16_t> own_port, uint16_t advertised_port,
                   std::span<const socket::Ipv4> local_ips);

}  // namespace net::discovery
