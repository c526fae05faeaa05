/*
 * Checks how games on a local network are announced and found: the eight-byte beacon, the rule
 * that tells a copy's own beacons from others, and the list a Listener keeps. Most tests pass
 * datagrams straight to `hear` on a listener without a socket, then call `tick`, which drops old
 * entries. Time comes from a FakeClock shared with the object under test, so expiry and send
 * intervals are stepped and not waited for. The last three tests use real UDP sockets on loopback.
 */
#include "net/discovery.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace std::chrono_literals;
using net::discovery::Listener;
using net::socket::Address;
namespace discovery = net::discovery;

// A clock the test steps itself.
struct FakeClock {
  // Held by shared pointer so that clocks already handed out see every later `advance`.
  std::shared_ptr<net::clock::Instant> now = std::make_shared<net::clock::Instant>(std::chrono::hours(1));
  net::clock::Clock clock() const {
    return [now = now] { return *now; };
  }
  // Can be const because it changes the instant pointed to, not the pointer.
  void advance(std::chrono::milliseconds by) const { *now += by; }
};

// Builds a beacon by hand, independently of `beacon_payload`: four magic bytes, version 4, the
// port low byte first, then the mode byte. Port 51000 is 0xC738, so it goes out as 0x38, 0xC7.
// `magic` must have at least four characters.
std::vector<uint8_t> beacon_bytes(uint16_t port, uint8_t mode_byte, const char* magic = "QVNB") {
  return {uint8_t(magic[0]), uint8_t(magic[1]), uint8_t(magic[2]), uint8_t(magic[3]), 4,
          static_cast<uint8_t>(port), static_cast<uint8_t>(port >> 8), mode_byte};
}

// A listener without a socket, fed datagrams through `hear`.
Listener quiet_listener(const FakeClock& clock) {
  Listener listener;
  listener.clock = clock.clock();
  // Set by hand so the own-address checks don't depend on the machine running the tests.
  listener.local_ips = {{127, 0, 0, 1}, {192, 168, 1, 20}};
  return listener;
}

TEST(Discovery, BeaconBytesAndModeByte) {
  // The mode byte is the adventure flag in the top bit and the icon in the low seven: 0x80 | 3 =
  // 0x83.
  EXPECT_EQ(discovery::beacon_payload(51000, 3, true),
            (discovery::Payload{'Q', 'V', 'N', 'B', 4, 0x38, 0xC7, 0x83}));
  // An icon number past 127 keeps its low bits and never flips the mode.
  EXPECT_EQ(discovery::beacon_payload(1, 200, false)[7], 200 & 0x7F);
  EXPECT_EQ(discovery::beacon_payload(1, 255, true)[7], 0xFF);

  auto info = discovery::parse_beacon(beacon_bytes(51000, 0x83));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->port, 51000);
  EXPECT_TRUE(info->adventure);
  EXPECT_EQ(info->icon, 3);
  EXPECT_EQ(info->version, 4);

  // Seven bytes are too few, but a ninth is ignored, so a longer beacon still parses.
  std::vector<uint8_t> short_one = beacon_bytes(1, 0);
  short_one.pop_back();
  EXPECT_FALSE(discovery::parse_beacon(short_one));
  EXPECT_FALSE(discovery::parse_beacon(beacon_bytes(1, 0, "QVNV")));
  std::vector<uint8_t> longer = beacon_bytes(7, 0x05);
  longer.push_back(9);
  EXPECT_EQ(discovery::parse_beacon(longer)->icon, 5);
}

TEST(Discovery, OwnBeacons) {
  std::vector<net::socket::Ipv4> local = {{127, 0, 0, 1}, {192, 168, 1, 20}};
  Address v6_loopback;
  v6_loopback.v6 = true;
  v6_loopback.ip[15] = 1;
  Address v6_other = v6_loopback;
  // Still ends in 1 like ::1, so a check of the last byte alone would wrongly call it loopback.
  v6_other.ip[0] = 0xFE;
  struct Case {
    const char* name;
    Address from;
    // The port this copy hosts on, or none when it isn't hosting. A match with the advertised port
    // is enough to make a beacon its own, even from another machine's address.
    std::optional<uint16_t> own_port;
    uint16_t advertised;
    bool own;
  } cases[] = {
      {"another machine", Address::v4({192, 168, 1, 30}, 5000), std::nullopt, 51000, false},
      {"another machine on the port this copy hosts", Address::v4({192, 168, 1, 30}, 5000), 51000, 51000, true},
      {"another machine, another port", Address::v4({192, 168, 1, 30}, 5000), 51001, 51000, false},
      {"127.0.0.1", Address::v4({127, 0, 0, 1}, 5000), std::nullopt, 51000, true},
      {"127.5.6.7", Address::v4({127, 5, 6, 7}, 5000), std::nullopt, 51000, true},
      {"a local address", Address::v4({192, 168, 1, 20}, 5000), std::nullopt, 51000, true},
      {"::1", v6_loopback, std::nullopt, 51000, true},
      {"another IPv6 address", v6_other, std::nullopt, 51000, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(discovery::is_own_beacon(c.from, c.own_port, c.advertised, local), c.own) << c.name;
  }
}

TEST(Discovery, GamesAreKeyedByAddressAndAdvertisedPort) {
  FakeClock clock;
  Listener listener = quiet_listener(clock);
  Address machine = Address::v4({10, 1, 2, 3}, 6000);
  listener.hear(machine, beacon_bytes(51000, 0x83), std::nullopt);
  listener.hear(machine, beacon_bytes(51001, 0x01), std::nullopt);
  ASSERT_EQ(listener.found.size(), 2u);  // one address, two ports: two games

  Address new_source_port = Address::v4({10, 1, 2, 3}, 6001);
  // Same address and advertised port, so the first entry is updated in place although the source
  // port changed. Mode 0x07 clears the adventure flag and sets icon 7.
  listener.hear(new_source_port, beacon_bytes(51000, 0x07), std::nullopt);
  ASSERT_EQ(listener.found.size(), 2u);
  EXPECT_EQ(listener.found[0].from, new_source_port);  // follows the latest beacon
  EXPECT_EQ(listener.found[0].icon, 7);
  EXPECT_FALSE(listener.found[0].adventure);
  EXPECT_EQ(listener.found[1].port, 51001);

  // Three beacons that count as own and are not listed: from loopback, from a local address, and
  // one advertising the hosted port 53000.
  listener.hear(Address::v4({127, 0, 0, 1}, 6000), beacon_bytes(52000, 0), std::nullopt);
  listener.hear(Address::v4({192, 168, 1, 20}, 6000), beacon_bytes(52000, 0), std::nullopt);
  listener.hear(Address::v4({10, 9, 9, 9}, 6000), beacon_bytes(53000, 0), 53000);
  EXPECT_EQ(listener.found.size(), 2u);
}

TEST(Discovery, GamesAreForgottenFourSecondsAfterTheirLastBeacon) {
  FakeClock clock;
  Listener listener = quiet_listener(clock);
  listener.hear(Address::v4({10, 1, 2, 3}, 6000), beacon_bytes(51000, 0), std::nullopt);
  clock.advance(3900ms);
  listener.tick(std::nullopt);
  EXPECT_EQ(listener.found.size(), 1u);
  // Reaches exactly 4000 ms, which already counts as expired.
  clock.advance(100ms);
  listener.tick(std::nullopt);
  EXPECT_TRUE(listener.found.empty());
}

TEST(Discovery, AGameHeardBeforeHostingOnItsPortIsDroppedAtTheNextTick) {
  FakeClock clock;
  Listener listener = quiet_listener(clock);
  listener.hear(Address::v4({10, 1, 2, 3}, 6000), beacon_bytes(51000, 0), std::nullopt);
  listener.hear(Address::v4({10, 1, 2, 4}, 6000), beacon_bytes(51002, 0), std::nullopt);
  // Hosting starts only now, so `tick` has to apply the own-port rule again to games already
  // listed.
  listener.tick(51000);
  ASSERT_EQ(listener.found.size(), 1u);
  EXPECT_EQ(listener.found[0].port, 51002);
}

TEST(Discovery, AtMostThirtyTwoGamesAreListed) {
  FakeClock clock;
  Listener listener = quiet_listener(clock);
  // Once the list is full, newcomers are turned away and nobody is evicted: hosts 33 to 40 never
  // get in, and the last entry is host 32.
  for (uint8_t host = 1; host <= 40; ++host) {
    listener.hear(Address::v4({10, 0, 0, host}, 6000), beacon_bytes(51000, 0), std::nullopt);
  }
  ASSERT_EQ(listener.found.size(), discovery::MAX_FOUND);
  EXPECT_EQ(listener.found.back().from.ip[3], 32);
  // A game already listed still refreshes.
  clock.advance(2s);
  listener.hear(Address::v4({10, 0, 0, 5}, 6000), beacon_bytes(51000, 0), std::nullopt);
  // Now 4 s since the first beacons but only 2 s since host 5's second one, so it alone survives.
  clock.advance(2s);
  listener.tick(std::nullopt);
  ASSERT_EQ(listener.found.size(), 1u);
  EXPECT_EQ(listener.found[0].from.ip[3], 5);
}

// Real sockets on loopback: the beacon is aimed at a listener on a free port.
TEST(Discovery, BeaconSendsOnceASecondAndALoopbackGameIsNeverListed) {
  FakeClock clock;
  Listener listener = Listener::create({clock.clock(), 0, Address::v4({192, 0, 2, 1}, 80)});
  ASSERT_TRUE(listener.socket) << "no loopback UDP socket";
  auto receiver = net::socket::UdpSocket::bind(Address::loopback_v4(0));
  ASSERT_TRUE(receiver);
  // The loop in `received` ends when nothing is queued; a blocking socket would hang there.
  receiver->set_nonblocking(true);
  auto beacon = discovery::Beacon::create(51000, 3, true,
                                          {clock.clock(), Address::loopback_v4(receiver->local_address()->port)});
  ASSERT_TRUE(beacon);
  // A second beacon, since each one sends to a single target: one is counted at the receiver, the
  // other tests the listener.
  auto beacon_to_listener = discovery::Beacon::create(51000, 3, true,
                                                      {clock.clock(), Address::loopback_v4(listener.bound_port())});
  ASSERT_TRUE(beacon_to_listener);

  auto received = [&] {
    int count = 0;
    std::array<uint8_t, 16> buffer{};
    // The datagram is on the loopback queue before send_to returns.
    while (auto datagram = receiver->receive_from(buffer)) {
      EXPECT_EQ(datagram->size, 8u);
      EXPECT_EQ(buffer[7], 0x83);
      ++count;
    }
    return count;
  };
  // The first tick sends at once, then 0 + 999 ms is too soon and one more millisecond completes
  // the second. A gap of 2500 ms sends one beacon, not two, and nothing is made up 100 ms later;
  // the next goes out after 100 + 900 ms.
  struct Step {
    std::chrono::milliseconds advance;
    int sent;
  } steps[] = {{0ms, 1}, {0ms, 0}, {999ms, 0}, {1ms, 1}, {2500ms, 1}, {100ms, 0}, {900ms, 1}};
  for (const auto& step : steps) {
    clock.advance(step.advance);
    beacon->tick();
    beacon_to_listener->tick();
    EXPECT_EQ(received(), step.sent) << "after " << step.advance.count() << " ms";
    listener.tick(std::nullopt);
    EXPECT_TRUE(listener.found.empty());  // its own beacons come from 127.0.0.1
  }
}

TEST(Discovery, AListenerReadsAtMostSixtyFourDatagramsATick) {
  FakeClock clock;
  Listener listener = Listener::create({clock.clock(), 0, Address::v4({192, 0, 2, 1}, 80)});
  ASSERT_TRUE(listener.socket);
  auto sender = net::socket::UdpSocket::bind(Address::loopback_v4(0));
  ASSERT_TRUE(sender);
  auto bytes = beacon_bytes(51000, 0);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(sender->send_to(bytes, Address::loopback_v4(listener.bound_port())));
  listener.tick(std::nullopt);
  // Counts what the tick left by draining the listener's own socket: 100 sent less 64 read leaves
  // 36. The beacons come from loopback and are never listed, so the limit is on datagrams read,
  // not on games found.
  int left = 0;
  std::array<uint8_t, 16> buffer{};
  while (listener.socket->receive_from(buffer)) ++left;
  EXPECT_EQ(left, 100 - discovery::MAX_DATAGRAMS_PER_TICK);
}

TEST(Discovery, ASecondListenerOnTheSamePortHasNoSocket) {
  FakeClock clock;
  Listener first = Listener::create({clock.clock(), 0, Address::v4({192, 0, 2, 1}, 80)});
  ASSERT_TRUE(first.socket);
  // `first` is still alive and holds the port, so this bind fails. The listener is created all the
  // same, with no socket, and its `tick` must cope with that.
  Listener second = Listener::create({clock.clock(), first.bound_port(), Address::v4({192, 0, 2, 1}, 80)});
  EXPECT_FALSE(second.socket);
  second.tick(std::nullopt);
  EXPECT_TRUE(second.found.empty());
  EXPECT_EQ(second.local_ips.front(), (net::socket::Ipv4{127, 0, 0, 1}));
}

}  // namespace
