/*
 * Announces a hosted game by UDP broadcast and gathers the announcements of others into a list.
 * Beacon builds its payload once and resends it whenever its tick finds the period over. On the
 * other side, Listener::tick drains the socket into hear, which parses a datagram, drops this
 * machine's own and refreshes or adds an entry; tick then removes entries that have become its own
 * or gone silent. Both run on a clock passed in and need their tick called regularly.
 */
#include "net/discovery.hpp"

#include <algorithm>

#include "net/protocol.hpp"

namespace net::discovery {
namespace {

constexpr std::array<uint8_t, 4> MAGIC = {'Q', 'V', 'N', 'B'};

// The local address the system would use toward `target`. Connecting a UDP socket sends
// nothing; it only makes the system choose a route.
std::optional<socket::Ipv4> learn_local_address(const socket::Address& target) {
  auto probe = socket::UdpSocket::bind(socket::Address::any_v4(0));
  if (!probe) return std::nullopt;
  probe->set_broadcast(true);  // connecting toward the broadcast address needs it
  if (!probe->connect(target)) return std::nullopt;
  auto local = probe->local_address();
  if (!local || local->v6) return std::nullopt;
  return local->ipv4();
}

}  // namespace

// The port goes low byte first: 47777 is 0xBAA1, so it is sent as 0xA1, 0xBA, and parse_beacon
// puts it together in the same order.
Payload beacon_payload(uint16_t game_port, uint8_t icon, bool adventure) {
  return Payload{MAGIC[0],
                 MAGIC[1],
                 MAGIC[2],
                 MAGIC[3],
                 protocol::PROTOCOL_VERSION,
                 static_cast<uint8_t>(game_port),
                 static_cast<uint8_t>(game_port >> 8),
                 // Masked, so an icon number past 127 cannot flip the mode bit.
                 static_cast<uint8_t>((adventure ? 0x80 : 0) | (icon & 0x7F))};
}

std::optional<BeaconInfo> parse_beacon(std::span<const uint8_t> datagram) {
  // The size is tested first, so the comparison and the fixed indexes below stay inside the
  // datagram. Bytes past the eighth are ignored.
  if (datagram.size() < BEACON_SIZE || !std::equal(MAGIC.begin(), MAGIC.end(), datagram.begin())) {
    return std::nullopt;
  }
  BeaconInfo info;
  info.version = datagram[4];
  info.port = static_cast<uint16_t>(datagram[5] | datagram[6] << 8);
  info.adventure = (datagram[7] & 0x80) != 0;
  info.icon = datagram[7] & 0x7F;
  return info;
}

std::optional<Beacon> Beacon::create(uint16_t game_port, uint8_t icon, bool adventure, BeaconOptions options) {
  auto udp = socket::UdpSocket::bind(socket::Address::any_v4(0));
  if (!udp || !udp->set_broadcast(true)) return std::nullopt;
  Beacon beacon{beacon_payload(game_port, icon, adventure), std::move(*udp), {}, std::move(options.clock),
                options.target};
  beacon.next = beacon.clock();  // the first tick sends at once
  return beacon;
}

void Beacon::tick() {
  clock::Instant now = clock();
  if (now < next) return;
  // Counted from now, not from the old due time, so a tick that comes 5 s late sends one beacon,
  // not five.
  next = now + BEACON_PERIOD;
  socket.send_to(payload, target);  // a lost beacon is sent again a second later
}

Listener Listener::create(ListenerOptions options) {
  Listener listener;
  listener.clock = std::move(options.clock);
  listener.socket = socket::UdpSocket::bind(socket::Address::any_v4(options.port));
  // tick reads until nothing is left, so a blocking socket would stall the frame on its last read.
  if (listener.socket) listener.socket->set_nonblocking(true);
  listener.local_ips.push_back({127, 0, 0, 1});
  // The two targets may be routed through different interfaces, so each can add an address; one
  // already listed is not added twice.
  for (const socket::Address& target :
       {options.probe, socket::Address::v4({255, 255, 255, 255}, DISCOVERY_PORT)}) {
    auto ip = learn_local_address(target);
    if (ip && std::find(listener.local_ips.begin(), listener.local_ips.end(), *ip) == listener.local_ips.end()) {
      listener.local_ips.push_back(*ip);
    }
  }
  return listener;
}

uint16_t Listener::bound_port() const {
  if (!socket) return 0;
  auto local = socket->local_address();
  return local ? local->port : 0;
}

void Listener::hear(const socket::Address& from, std::span<const uint8_t> datagram, std::optional<uint16_t> own_port) {
  auto info = parse_beacon(datagram);
  if (!info) return;
  if (is_own_beacon(from, own_port, info->port, local_ips)) return;
  FoundGame heard{clock(), from, info->port, info->adventure, info->icon, info->version};
  // A game is known by its sender's IP and advertised port, not the sender's source port, since a
  // Beacon binds to any free one. A known game is replaced in place, which keeps the list's order
  // and works even when the list is full.
  auto same = std::find_if(found.begin(), found.end(), [&](const FoundGame& game) {
    return game.from.same_ip(heard.from) && game.port == heard.port;
  });
  if (same != found.end()) {
    *same = heard;
  } else if (found.size() < MAX_FOUND) {
    found.push_back(heard);
  }
}

void Listener::tick(std::optional<uint16_t> own_port) {
  if (socket) {
    std::array<uint8_t, 16> buffer{};
    for (int read = 0; read < MAX_DATAGRAMS_PER_TICK; ++read) {
      auto datagram = socket->receive_from(buffer);
      if (!datagram) break;
      hear(datagram->from, std::span<const uint8_t>(buffer).first(datagram->size), own_port);
    }
  }
  // hear already drops own beacons, but a game listed before hosting began can match own_port only
  // now.
  std::erase_if(found, [&](const FoundGame& game) {
    return is_own_beacon(game.from, own_port, game.port, local_ips);
  });
  clock::Instant now = clock();
  std::erase_if(found, [&](const FoundGame& game) {
    return std::chrono::duration_cast<std::chrono::seconds>(now - game.last_heard) >= FORGET_AFTER;
  });
}

bool is_own_beacon(const socket::Address& sender, std::optional<uint16_t> own_port, uint16_t advertised_port,
                   std::span<const socket::Ipv4> local_ips) {
  // A matching port settles it whatever the sender; without hosting, only the address decides.
  if (own_port && *own_port == advertised_port) return true;
  if (sender.v6) {
    std::array<uint8_t, 16> loopback{};
    loopback[15] = 1;
    return sender.ip == loopback;
  }
  if (sender.ip[0] == 127) return true;
  socket::Ipv4 ip = sender.ipv4();
  return std::find(local_ips.begin(), local_ips.end(), ip) != local_ips.end();
}

}  // namespace net::discovery
