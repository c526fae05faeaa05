// The voice link over real loopback sockets with a stepped clock: fake guests and a fake
// host are plain UDP sockets, so each test sees the exact datagrams that go out. A
// datagram sent on loopback is waiting at the receiver before send_to returns.
#include "net/voice.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "net/adpcm.hpp"

namespace {

using namespace std::chrono_literals;
using net::socket::Address;
using net::socket::UdpSocket;
using net::voice::JoinedGuest;
using net::voice::VoiceLink;
using net::voice::VoicePeer;
namespace voice = net::voice;

struct VoiceClock {
  std::shared_ptr<net::clock::Instant> now = std::make_shared<net::clock::Instant>(std::chrono::hours(1));
  net::clock::Clock clock() const {
    return [now = now] { return *now; };
  }
  void advance(std::chrono::milliseconds by) const { *now += by; }
};

// A game port whose voice port was free a moment ago (nothing else runs in the test's
// network namespace to take it).
uint16_t free_game_port() {
  for (int attempt = 0; attempt < 20; ++attempt) {
    auto probe = UdpSocket::bind(Address::any_v4(0));
    if (!probe) continue;
    auto at = probe->local_address();
    if (at && at->port > 1) return static_cast<uint16_t>(at->port - 1);
  }
  ADD_FAILURE() << "no free port";
  return 0;
}

UdpSocket udp_at(net::socket::Ipv4 ip) {
  auto udp = UdpSocket::bind(Address::v4(ip, 0));
  EXPECT_TRUE(udp && udp->set_nonblocking(true));
  return std::move(*udp);
}

Address address_of(const UdpSocket& udp) {
  Address at = *udp.local_address();
  if (at.ipv4() == net::socket::Ipv4{0, 0, 0, 0}) at = Address::loopback_v4(at.port);
  return at;
}

std::vector<std::vector<uint8_t>> drain(UdpSocket& udp) {
  std::vector<std::vector<uint8_t>> got;
  std::array<uint8_t, 1024> buffer;
  while (auto datagram = udp.receive_from(buffer)) got.emplace_back(buffer.begin(), buffer.begin() + datagram->size);
  return got;
}

// One frame of constant samples, coded from a fresh state.
std::vector<uint8_t> frame_of(uint8_t sender, uint16_t seq, int16_t level) {
  net::adpcm::State state;
  const std::vector<int16_t> samples(voice::FRAME_SAMPLES, level);
  return voice::pack_frame(sender, seq, 0, 0, net::adpcm::encode(samples, state));
}

voice::Datagram parsed(const std::vector<uint8_t>& bytes) {
  auto datagram = voice::parse_datagram(bytes);
  EXPECT_TRUE(datagram);
  return datagram.value_or(voice::Datagram{});
}

// A host link with fake guests: guest 1 at 127.0.0.1, guest 2 at 127.0.0.2 (the whole
// of 127/8 is loopback), so the host can tell them apart by IP.
//
// Each fake guest sends to the host's voice port at its own address, as a guest on
// another machine reaches the host over the link its address is on. That is for Wine:
// it binds a datagram socket asked for 127.0.0.2 to 0.0.0.0 underneath (getsockname
// still says 127.0.0.2), so the system picks the source from the route, and the route
// to 127.0.0.1 gives 127.0.0.1: every guest would look like guest 1. With 127.0.0.2/32
// and 127.0.0.3/32 on lo (scripts/windows.sh adds them), the route to each of those
// addresses has it as its source. Linux and Windows send from the address bound.
struct HostRig {
  VoiceClock clock;
  std::optional<VoiceLink> link;
  uint16_t voice_port = 0;
  UdpSocket one = udp_at({127, 0, 0, 1});
  UdpSocket two = udp_at({127, 0, 0, 2});
  std::vector<JoinedGuest> joined = {{1, Address::v4({127, 0, 0, 1}, 0)}, {2, Address::v4({127, 0, 0, 2}, 0)}};

  HostRig() {
    const uint16_t game_port = free_game_port();
    link = VoiceLink::open_host(game_port, clock.clock());
    EXPECT_TRUE(link);
    voice_port = static_cast<uint16_t>(game_port + 1);
  }
  void send(UdpSocket& from, const std::vector<uint8_t>& bytes) {
    const Address own = *from.local_address();
    ASSERT_TRUE(from.send_to(bytes, Address::v4(own.ipv4(), voice_port)));
  }
  void tick() { link->tick(joined); }
};

// What the host link's tests stand on: a datagram from a socket bound to a second
// loopback address arrives from that address.
TEST(VoiceLinkHostRig, GuestsOnOtherLoopbackAddressesAreHeardFromThem) {
  for (const net::socket::Ipv4 ip : {net::socket::Ipv4{127, 0, 0, 2}, net::socket::Ipv4{127, 0, 0, 3}}) {
    UdpSocket host = udp_at({0, 0, 0, 0});
    UdpSocket guest = udp_at(ip);
    ASSERT_TRUE(guest.send_to(std::vector<uint8_t>{1}, Address::v4(ip, host.local_address()->port)));
    std::array<uint8_t, 8> buffer;
    const auto got = host.receive_from(buffer);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->from, *guest.local_address())
        << "under Wine, lo needs 127.0.0." << int{ip[3]} << "/32 (scripts/windows.sh adds it)";
  }
}

// A guest link (id 2) whose host is a plain socket.
struct GuestRig {
  VoiceClock clock;
  UdpSocket host = udp_at({127, 0, 0, 1});
  std::optional<VoiceLink> link;
  Address link_at;

  GuestRig() {
    const Address host_at = address_of(host);
    link = VoiceLink::open_guest(Address::loopback_v4(0), static_cast<uint16_t>(host_at.port - 1), 2, clock.clock());
    EXPECT_TRUE(link);
    link_at = address_of(link->socket);
  }
  void send(const std::vector<uint8_t>& bytes) { ASSERT_TRUE(host.send_to(bytes, link_at)); }
};

TEST(VoiceDatagram, PackAndParse) {
  const std::vector<uint8_t> payload = {0xAB, 0xCD};
  EXPECT_EQ(voice::pack_frame(3, 0x1234, -2, 88, payload),
            (std::vector<uint8_t>{'Q', 'V', 'N', 'V', 3, 0x34, 0x12, 0xFE, 0xFF, 88, 0xAB, 0xCD}));
  const std::vector<uint8_t> bytes = voice::pack_frame(3, 0x1234, -2, 88, payload);
  auto datagram = voice::parse_datagram(bytes);  // a view into bytes
  ASSERT_TRUE(datagram);
  EXPECT_EQ(datagram->header, (voice::Header{3, 0x1234, -2, 88}));
  EXPECT_EQ(std::vector<uint8_t>(datagram->payload.begin(), datagram->payload.end()), payload);

  // A keep-alive is the header alone; a shorter one or another magic is no datagram.
  std::vector<uint8_t> keepalive = voice::pack_frame(1, 7, 0, 0, {});
  EXPECT_EQ(keepalive.size(), voice::HEADER_BYTES);
  EXPECT_TRUE(voice::parse_datagram(keepalive)->payload.empty());
  keepalive.pop_back();
  EXPECT_FALSE(voice::parse_datagram(keepalive));
  std::vector<uint8_t> beacon = voice::pack_frame(1, 7, 0, 0, {});
  beacon[3] = 'B';
  EXPECT_FALSE(voice::parse_datagram(beacon));

  // An index byte past the table is read as its last entry; codes past one frame are ignored.
  const std::vector<uint8_t> long_one = voice::pack_frame(1, 0, 0, 200, std::vector<uint8_t>(400, 0x11));
  auto large = voice::parse_datagram(long_one);
  ASSERT_TRUE(large);
  EXPECT_EQ(large->header.index, 88);
  EXPECT_EQ(large->payload.size(), voice::PAYLOAD_BYTES);
  EXPECT_EQ(voice::decode_payload(*large).size(), voice::FRAME_SAMPLES);
}

TEST(VoiceDatagram, VoicePortOfAGamePort) {
  struct Case {
    uint16_t game;
    std::optional<uint16_t> voice;
  } cases[] = {{51000, 51001}, {1, 2}, {65534, 65535}, {65535, std::nullopt}, {0, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(voice::voice_port(c.game), c.voice) << c.game;
  // Neither side opens a link it could not share with the other.
  EXPECT_FALSE(VoiceLink::open_host(65535));
  EXPECT_FALSE(VoiceLink::open_guest(Address::loopback_v4(0), 65535, 1));
}

TEST(VoiceDatagram, Loudness) {
  EXPECT_FALSE(voice::loud(std::vector<int16_t>(320, 0)));
  EXPECT_FALSE(voice::loud(std::vector<int16_t>(320, 393)));   // 0.01199
  EXPECT_TRUE(voice::loud(std::vector<int16_t>(320, 400)));    // 0.01221
  EXPECT_TRUE(voice::loud(std::vector<int16_t>(320, -400)));
  EXPECT_FALSE(voice::loud(std::vector<int16_t>{}));
}

TEST(VoiceLinkMic, SevenHundredSamplesMakeTwoFramesAndKeepSixty) {
  GuestRig rig;
  std::vector<int16_t> speech(700);
  for (size_t i = 0; i < speech.size(); ++i) speech[i] = static_cast<int16_t>((i * 37) % 2000) - 1000;
  rig.link->push_mic(speech);
  EXPECT_EQ(rig.link->mic.size(), 60u);
  EXPECT_EQ(rig.link->seq, 2);
  const auto sent = drain(rig.host);
  ASSERT_EQ(sent.size(), 2u);
  for (uint16_t i = 0; i < 2; ++i) {
    ASSERT_EQ(sent[i].size(), voice::FRAME_BYTES);
    const voice::Datagram d = parsed(sent[i]);
    EXPECT_EQ(d.header.sender, 2);
    EXPECT_EQ(d.header.seq, i);
  }
  // The second frame carries the coder's state where the first ended, so each decodes
  // on its own to what one continuous decode gives.
  net::adpcm::State state;
  const std::vector<uint8_t> whole = net::adpcm::encode(std::span(speech).first(640), state);
  const std::vector<int16_t> continuous = net::adpcm::decode(whole, {}, 640);
  std::vector<int16_t> framed = voice::decode_payload(parsed(sent[0]));
  const std::vector<int16_t> second = voice::decode_payload(parsed(sent[1]));
  framed.insert(framed.end(), second.begin(), second.end());
  EXPECT_EQ(framed, continuous);
  EXPECT_EQ(rig.link->predictor, state.predictor);
  EXPECT_EQ(rig.link->index, state.index);

  rig.link->push_mic(std::vector<int16_t>(260, 0));
  EXPECT_EQ(rig.link->mic.size(), 0u);
  EXPECT_EQ(parsed(drain(rig.host).at(0)).header.seq, 2);
}

TEST(VoiceLinkMic, SilenceIsSentButNotActive) {
  GuestRig rig;
  rig.link->push_mic(std::vector<int16_t>(320, 0));
  const auto sent = drain(rig.host);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(std::vector<uint8_t>(sent[0].begin() + voice::HEADER_BYTES, sent[0].end()), std::vector<uint8_t>(160, 0));
  EXPECT_EQ(voice::decode_payload(parsed(sent[0])), std::vector<int16_t>(320, 0));
  EXPECT_FALSE(rig.link->mic_active(0.5f));

  rig.link->push_mic(std::vector<int16_t>(320, 400));
  EXPECT_TRUE(rig.link->mic_active(0.5f));
  rig.clock.advance(499ms);
  EXPECT_TRUE(rig.link->mic_active(0.5f));
  rig.clock.advance(1ms);
  EXPECT_FALSE(rig.link->mic_active(0.5f));
}

TEST(VoicePeerBuffer, PrimesThenPlays) {
  const auto now = net::clock::Instant(1h);
  VoicePeer peer = VoicePeer::first_heard(5);
  EXPECT_EQ(peer.last_seq, 4);
  peer.take(parsed(frame_of(1, 5, 1000)), now);
  EXPECT_EQ(peer.queue.size(), 320u);
  EXPECT_TRUE(peer.priming);
  EXPECT_EQ(peer.last_active, now);
  peer.take(parsed(frame_of(1, 6, 0)), now + 1s);
  EXPECT_EQ(peer.queue.size(), 640u);
  EXPECT_FALSE(peer.priming);
  EXPECT_EQ(peer.last_active, now);  // a quiet frame is played but is no speech
}

TEST(VoicePeerBuffer, SequenceSteps) {
  struct Case {
    uint16_t first, next;
    size_t queued;  // after the second frame
    bool priming;
  } cases[] = {
      {65534, 3, 640, false},  // five ahead across the wrap
      {10, 18, 640, false},    // eight ahead: a few frames lost
      {10, 19, 320, true},     // nine ahead: start over
      {10, 20, 320, true},
      {10, 10, 640, false},    // a repeat is played again
      {10, 9, 320, true},      // behind: start over
  };
  for (const Case& c : cases) {
    VoicePeer peer = VoicePeer::first_heard(c.first);
    peer.take(parsed(frame_of(1, c.first, 500)), {});
    peer.take(parsed(frame_of(1, c.next, 500)), {});
    EXPECT_EQ(peer.queue.size(), c.queued) << c.first << " then " << c.next;
    EXPECT_EQ(peer.priming, c.priming) << c.first << " then " << c.next;
    EXPECT_EQ(peer.last_seq, c.next);
  }
  // A keep-alive restarts a buffer like a frame does, and adds nothing.
  VoicePeer peer = VoicePeer::first_heard(0);
  peer.take(parsed(frame_of(1, 0, 500)), {});
  peer.take(parsed(voice::pack_frame(1, 1, 0, 0, {})), {});
  EXPECT_EQ(peer.queue.size(), 320u);
  peer.take(parsed(voice::pack_frame(1, 40, 0, 0, {})), {});
  EXPECT_TRUE(peer.queue.empty());
}

TEST(VoicePeerBuffer, AboveTheCeilingOnlyTheNewestFortyMillisecondsStay) {
  VoicePeer peer = VoicePeer::first_heard(0);
  for (uint16_t seq = 0; seq < 10; ++seq) peer.take(parsed(frame_of(1, seq, 100)), {});
  EXPECT_EQ(peer.queue.size(), 3200u);  // at the ceiling, not above it
  const std::vector<uint8_t> last = frame_of(1, 10, 5000);
  peer.take(parsed(last), {});
  ASSERT_EQ(peer.queue.size(), 640u);
  EXPECT_FALSE(peer.priming);
  const std::vector<int16_t> newest = voice::decode_payload(parsed(last));
  EXPECT_TRUE(std::equal(newest.begin(), newest.end(), peer.queue.end() - 320));
}

TEST(VoiceLinkPlayback, PullMixesPlayingSpeakersAndPrimesWhenDry) {
  GuestRig rig;
  VoicePeer& talker = rig.link->voices[1];
  for (int i = 0; i < 1000; ++i) talker.queue.push_back(static_cast<int16_t>(i * 30 - 15000));
  talker.priming = false;
  VoicePeer& filling = rig.link->voices[3];  // still priming: heard later
  filling.queue.assign(300, 20000);

  const std::vector<float> first = rig.link->pull_playback(320);
  ASSERT_EQ(first.size(), 320u);
  for (int i = 0; i < 320; ++i) ASSERT_EQ(first[i], static_cast<float>(i * 30 - 15000) / 32768.0f) << i;
  EXPECT_EQ(talker.queue.size(), 680u);
  EXPECT_FALSE(talker.priming);

  const std::vector<float> rest = rig.link->pull_playback(800);
  ASSERT_EQ(rest.size(), 800u);
  EXPECT_EQ(rest[0], static_cast<float>(320 * 30 - 15000) / 32768.0f);
  EXPECT_EQ(rest[679], static_cast<float>(999 * 30 - 15000) / 32768.0f);
  for (size_t i = 680; i < 800; ++i) ASSERT_EQ(rest[i], 0.0f) << i;
  EXPECT_TRUE(talker.queue.empty());
  EXPECT_TRUE(talker.priming);
  EXPECT_EQ(filling.queue.size(), 300u);

  // Two playing speakers add up, unlimited.
  talker.queue.assign(4, 30000);
  talker.priming = false;
  filling.priming = false;
  const std::vector<float> both = rig.link->pull_playback(2);
  EXPECT_FLOAT_EQ(both[0], 50000.0f / 32768.0f);
}

TEST(VoiceLinkHost, RelaysToTheOthersAndPlays) {
  HostRig rig;
  rig.send(rig.two, voice::pack_frame(2, 0, 0, 0, {}));  // guest 2 makes itself known
  rig.tick();
  EXPECT_TRUE(drain(rig.one).empty());  // guest 1 has not been heard: nobody to relay to
  EXPECT_EQ(rig.link->peers.size(), 1u);

  const std::vector<uint8_t> frame = frame_of(1, 0, 3000);
  rig.send(rig.one, frame);
  rig.tick();
  const auto at_two = drain(rig.two);
  ASSERT_EQ(at_two.size(), 1u);
  EXPECT_EQ(at_two[0], frame);           // byte for byte
  EXPECT_TRUE(drain(rig.one).empty());   // never back to its speaker
  ASSERT_TRUE(rig.link->voices.count(1));
  EXPECT_EQ(rig.link->voices[1].queue.size(), 320u);
  EXPECT_EQ(rig.link->speaking_ids(0.5f), (std::vector<uint8_t>{1}));

  // The host's own frames go to every guest heard.
  rig.link->push_mic(std::vector<int16_t>(320, 1000));
  EXPECT_EQ(parsed(drain(rig.one).at(0)).header.sender, 0);
  EXPECT_EQ(parsed(drain(rig.two).at(0)).header.sender, 0);
}

TEST(VoiceLinkHost, DropsSpoofedAndStrangers) {
  HostRig rig;
  rig.send(rig.two, voice::pack_frame(2, 0, 0, 0, {}));
  rig.tick();
  ASSERT_EQ(rig.link->peers.size(), 1u);

  UdpSocket stranger = udp_at({127, 0, 0, 3});
  struct Case {
    UdpSocket* from;
    uint8_t sender;
    const char* what;
  } cases[] = {
      {&rig.one, 2, "guest 1 claiming guest 2's id"},
      {&rig.one, 0, "guest 1 claiming the host's id"},
      {&rig.one, 9, "guest 1 claiming an id nobody has"},
      {&stranger, 1, "a machine that never joined"},
  };
  for (const Case& c : cases) {
    rig.send(*c.from, frame_of(c.sender, 0, 3000));
    rig.tick();
    EXPECT_TRUE(drain(rig.two).empty()) << c.what;
    EXPECT_EQ(rig.link->peers.size(), 1u) << c.what;
    ASSERT_EQ(rig.link->voices.size(), 1u) << c.what;  // guest 2's own, from its keep-alive
    EXPECT_TRUE(rig.link->voices.at(2).queue.empty()) << c.what;
  }
}

TEST(VoiceLinkHost, ASecondPortFromTheSameIpReplacesTheFirst) {
  HostRig rig;
  UdpSocket again = udp_at({127, 0, 0, 1});  // guest 1 after its socket was made anew
  rig.send(rig.one, voice::pack_frame(1, 0, 0, 0, {}));
  rig.tick();
  rig.send(again, voice::pack_frame(1, 1, 0, 0, {}));
  rig.tick();
  ASSERT_EQ(rig.link->peers.size(), 1u);
  EXPECT_EQ(rig.link->peers.at(1), address_of(again));

  rig.send(rig.two, frame_of(2, 0, 3000));
  rig.tick();
  EXPECT_TRUE(drain(rig.one).empty());
  EXPECT_EQ(drain(again).size(), 1u);
}

TEST(VoiceLinkHost, ForgetsALeaver) {
  HostRig rig;
  rig.send(rig.one, frame_of(1, 0, 3000));
  rig.send(rig.two, frame_of(2, 0, 3000));
  rig.tick();
  ASSERT_EQ(rig.link->voices.size(), 2u);
  rig.joined.erase(rig.joined.begin());  // guest 1 left
  rig.tick();
  EXPECT_EQ(rig.link->voices.count(1), 0u);
  EXPECT_EQ(rig.link->peers.count(1), 0u);
  EXPECT_EQ(rig.link->voices.count(2), 1u);

  // Its id handed to a player on another machine: that one starts afresh, and the old
  // machine's datagrams under it are dropped.
  rig.joined.push_back({1, Address::v4({127, 0, 0, 3}, 0)});
  rig.send(rig.one, frame_of(1, 1, 3000));
  rig.tick();
  EXPECT_EQ(rig.link->voices.count(1), 0u);
}

TEST(VoiceLinkHost, ReadsAtMostTwoHundredFiftySixDatagramsAFrame) {
  HostRig rig;
  // The system's default buffer holds about 256 small datagrams; a flood needs room.
  ASSERT_TRUE(rig.link->socket.set_receive_buffer(1 << 20));
  for (uint16_t seq = 0; seq < 300; ++seq) rig.send(rig.one, voice::pack_frame(1, seq, 0, 0, {}));
  rig.tick();
  ASSERT_TRUE(rig.link->voices.count(1));
  EXPECT_EQ(rig.link->voices[1].last_seq, 255);
  rig.tick();
  EXPECT_EQ(rig.link->voices[1].last_seq, 299);
}

TEST(VoiceLinkHost, SpeakingIdsWithinTheWindow) {
  HostRig rig;
  rig.joined = {{1, Address::v4({127, 0, 0, 1}, 0)}, {3, Address::v4({127, 0, 0, 2}, 0)}};
  rig.send(rig.two, frame_of(3, 0, 3000));
  rig.tick();
  rig.clock.advance(200ms);
  rig.send(rig.one, frame_of(1, 0, 3000));
  rig.tick();
  rig.clock.advance(200ms);
  EXPECT_EQ(rig.link->speaking_ids(0.5f), (std::vector<uint8_t>{1, 3}));
  EXPECT_EQ(rig.link->speaking_ids(0.3f), (std::vector<uint8_t>{1}));
  rig.clock.advance(500ms);
  EXPECT_TRUE(rig.link->speaking_ids(0.5f).empty());
}

TEST(VoiceLinkGuest, KeepAliveAfterMoreThanASecond) {
  GuestRig rig;
  rig.link->seq = 41;
  rig.clock.advance(1000ms);
  rig.link->tick();
  EXPECT_TRUE(drain(rig.host).empty());
  rig.clock.advance(1ms);
  rig.link->tick();
  const auto sent = drain(rig.host);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], voice::pack_frame(2, 41, 0, 0, {}));
  rig.clock.advance(1000ms);
  rig.link->tick();
  EXPECT_TRUE(drain(rig.host).empty());
  rig.clock.advance(1ms);
  rig.link->tick();
  EXPECT_EQ(drain(rig.host).size(), 1u);
}

TEST(VoiceLinkGuest, HearsOnlyTheHostAndNeverItself) {
  GuestRig rig;
  rig.send(frame_of(2, 0, 3000));  // our own frame coming back
  rig.send(frame_of(0, 0, 3000));  // the host
  rig.send(frame_of(3, 0, 3000));  // another guest, relayed
  UdpSocket stranger = udp_at({127, 0, 0, 1});
  ASSERT_TRUE(stranger.send_to(frame_of(4, 0, 3000), rig.link_at));
  rig.link->tick();
  EXPECT_EQ(rig.link->voices.count(2), 0u);
  EXPECT_EQ(rig.link->voices.count(4), 0u);
  EXPECT_EQ(rig.link->voices.count(0), 1u);
  EXPECT_EQ(rig.link->voices.count(3), 1u);
  EXPECT_TRUE(drain(stranger).empty());  // a guest relays nothing

  // Guest 3 left: its buffer goes, the host's stays.
  const std::vector<uint8_t> present = {1};
  rig.link->tick(std::span<const uint8_t>(present));
  EXPECT_EQ(rig.link->voices.count(3), 0u);
  EXPECT_EQ(rig.link->voices.count(0), 1u);
}

TEST(VoiceLinkLoopback, TwoLinksExchangeAFrame) {
  VoiceClock clock;
  const uint16_t game_port = free_game_port();
  auto host = VoiceLink::open_host(game_port, clock.clock());
  auto guest = VoiceLink::open_guest(Address::loopback_v4(0), game_port, 1, clock.clock());
  ASSERT_TRUE(host && guest);
  // A second host on the same port cannot bind: that world goes without voice.
  EXPECT_FALSE(VoiceLink::open_host(game_port));
  const std::vector<JoinedGuest> joined = {{1, Address::loopback_v4(0)}};

  // Before the guest has sent anything the host does not know where it is.
  host->push_mic(std::vector<int16_t>(320, 2000));
  guest->tick();
  EXPECT_TRUE(guest->voices.empty());

  std::vector<int16_t> speech(640);
  for (size_t i = 0; i < speech.size(); ++i) speech[i] = static_cast<int16_t>(i % 64 < 32 ? 4000 : -4000);
  guest->push_mic(speech);
  host->tick(joined);
  ASSERT_EQ(host->voices.count(1), 1u);
  EXPECT_EQ(host->voices[1].queue.size(), 640u);
  EXPECT_FALSE(host->voices[1].priming);
  EXPECT_EQ(host->speaking_ids(0.5f), (std::vector<uint8_t>{1}));
  const std::vector<float> heard = host->pull_playback(640);
  EXPECT_GT(heard[20], 0.05f);
  EXPECT_LT(heard[50], -0.05f);

  host->push_mic(std::vector<int16_t>(640, 2000));
  guest->tick();
  ASSERT_EQ(guest->voices.count(0), 1u);
  EXPECT_EQ(guest->voices[0].queue.size(), 640u);
  EXPECT_EQ(guest->speaking_ids(0.5f), (std::vector<uint8_t>{0}));
}

}  // namespace
