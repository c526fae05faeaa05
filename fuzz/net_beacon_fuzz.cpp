// libFuzzer target: the LAN beacon parser and the listener's handling of one datagram,
// from arbitrary senders. A parsed beacon must come back unchanged through the encoder.
//
// Built and run by scripts/fuzz.sh (scripts/fuzz.sh 600 net_beacon); seeds in fuzz/corpus/net_beacon.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "net/discovery.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  if (auto info = net::discovery::parse_beacon(bytes)) {
    auto payload = net::discovery::beacon_payload(info->port, info->icon, info->adventure);
    if (std::memcmp(payload.data(), data, 4) != 0 || std::memcmp(payload.data() + 5, data + 5, 3) != 0) std::abort();
  }
  // The first bytes choose a sender and an own port; the rest is the datagram, heard twice.
  static net::discovery::Listener listener{std::nullopt, {{127, 0, 0, 1}, {10, 0, 0, 5}}, {}, [] {
                                             return net::clock::Instant{};
                                           }};
  if (size >= 7) {
    net::socket::Address from = net::socket::Address::v4({data[0], data[1], data[2], data[3]}, 5000);
    from.v6 = (data[4] & 1) != 0;
    std::optional<uint16_t> own = (data[4] & 2) ? std::optional<uint16_t>(data[5] | data[6] << 8) : std::nullopt;
    listener.hear(from, bytes.subspan(7), own);
    listener.hear(from, bytes.subspan(7), own);
    listener.tick(own);
    if (listener.found.size() > net::discovery::MAX_FOUND) std::abort();
    if (listener.found.size() == net::discovery::MAX_FOUND) listener.found.clear();
  }
  return 0;
}
