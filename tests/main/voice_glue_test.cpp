// The frame's voice step: its rules on their own, then an App hosting on loopback with a
// fake sound layer, a real guest joined through the game link and a plain UDP socket
// speaking for that guest on the voice port.
#include "main/voice_glue.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "../audio/fake_device.hpp"
#include "fake_platform.hpp"
#include "net/adpcm.hpp"
#include "net/voice.hpp"

namespace {

using namespace app_test;
using net::socket::Address;
namespace voice = net::voice;

TEST(VoiceGlueRules, TopUpKeepsATenthOfASecondQueued) {
  struct Case {
    uint32_t rate;
    size_t backlog, pulled;
  } cases[] = {
      {48000, 3000, 600},   // 1,800 missing at 48 kHz
      {48000, 0, 1600},
      {48000, 4800, 0},
      {44100, 4407, 1},     // 3 missing: one sample at 16 kHz
      {44100, 4408, 0},     // 2 missing: less than one
      {44100, 4410, 0},
      {44100, 90000, 0},
      {0, 0, 0},            // no rate at all never divides by zero
      {16000, 0, 1600},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::voice_top_up(c.rate, c.backlog), c.pulled) << c.rate << " Hz, " << c.backlog << " queued";
  }
}

TEST(VoiceGlueRules, MicWantedOnlyWithSomebodyToTalkTo) {
  EXPECT_FALSE(app::mic_wanted(false, 0));  // single play, or a host alone
  EXPECT_TRUE(app::mic_wanted(false, 1));
  EXPECT_TRUE(app::mic_wanted(false, 3));
  EXPECT_TRUE(app::mic_wanted(true, 0));    // a guest always has its host
}

TEST(VoiceGlueRules, RowsForTheTalkers) {
  const std::vector<uint8_t> speaking = {0, 1, 3}, recent = {3};
  const std::vector<game::hud::VoiceRow> rows = app::voice_rows(true, speaking, recent);
  ASSERT_EQ(rows.size(), 4u);
  const std::pair<const char*, float> want[] = {{"TE", 1.0f}, {"JÁTÉKOS 1", 0.5f}, {"JÁTÉKOS 2", 0.5f}, {"JÁTÉKOS 4", 1.0f}};
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].label, want[i].first);
    EXPECT_EQ(rows[i].level, want[i].second);
  }
  EXPECT_TRUE(app::voice_rows(false, {}, {}).empty());
  EXPECT_EQ(app::voice_rows(false, std::vector<uint8_t>{254}, {})[0].label, "JÁTÉKOS 255");
}

std::vector<uint8_t> loud_frame(uint8_t sender, uint16_t seq) {
  net::adpcm::State state;
  std::vector<int16_t> samples(voice::FRAME_SAMPLES);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = i % 40 < 20 ? 6000 : -6000;
  return voice::pack_frame(sender, seq, 0, 0, net::adpcm::encode(samples, state));
}

// An App in a world it hosts, with a fake sound layer that has a microphone and an
// output at 48 kHz.
struct HostingApp : ::testing::Test {
  audio_test::FakeLayer layer;  // outlives the App's engine
  AppFixture f{false, false};
  app::App& a = *f.app;

  void SetUp() override {
    a.audio = audio::Audio(1.0f, 1.0f, 1.0f, layer.opener());
    a.host = quiet_host();
    ASSERT_TRUE(a.host);
    a.own_port = a.host->port();
    a.open_voice_link();
    ASSERT_TRUE(a.voice && a.voice->host);
    a.in_world = true;
    a.frame_clock = f.platform.now();
  }
  void frame() {
    f.platform.clock += std::chrono::milliseconds(16);
    a.redraw();
  }
  void host_tick() { (void)a.host->tick(a.seed, a.adventure, a.day_clock, a.edits); }
  // A guest through the real game link, with the host ticking meanwhile.
  net::session::Joined join() {
    const uint16_t port = a.host->port();
    auto joining = std::async(std::launch::async, [port] {
      return net::session::Guest2Host::connect(Address::loopback_v4(port), 0, app_test::test_net_options().guest);
    });
    while (joining.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) host_tick();
    auto result = joining.get();
    EXPECT_TRUE(std::holds_alternative<net::session::Joined>(result));
    return std::move(std::get<net::session::Joined>(result));
  }
  // Ticks the host until `done`, for at most half a minute of real time: a passing test is
  // done at once, a loaded machine may take seconds.
  template <typename Done>
  bool host_until(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      host_tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  Address voice_at() const { return Address::loopback_v4(static_cast<uint16_t>(*a.own_port + 1)); }
};

TEST_F(HostingApp, OpensTheRightLinkForEachRole) {
  EXPECT_EQ(a.voice->socket.local_address()->port, *a.own_port + 1);

  a.host.reset();
  a.open_voice_link();
  EXPECT_FALSE(a.voice);  // single play
  a.voice_glue(0.016f);
  EXPECT_FALSE(a.audio.mic);

  // A guest's link sends to its host's game port + 1, under its own id.
  a.host = quiet_host();
  const uint16_t port = a.host->port();
  net::session::Joined joined = join();
  a.own_port.reset();
  a.guest = std::move(joined.link);
  a.open_voice_link();
  ASSERT_TRUE(a.voice);
  EXPECT_FALSE(a.voice->host);
  EXPECT_EQ(a.voice->id, a.guest->id);
  EXPECT_EQ(a.voice->target, Address::loopback_v4(static_cast<uint16_t>(port + 1)));
  a.voice_glue(0.016f);
  EXPECT_TRUE(a.audio.mic) << "a guest always has its host to talk to";
}

TEST_F(HostingApp, MicOpensWithTheFirstGuestAndClosesWhenTheLastLeaves) {
  frame();
  EXPECT_FALSE(a.audio.mic) << "a host alone has nobody to talk to";

  std::optional<net::session::Joined> guest = join();
  ASSERT_EQ(a.host->remote_players().size(), 1u);
  frame();
  ASSERT_TRUE(a.audio.mic);
  ASSERT_NE(layer.input, nullptr);

  // What the microphone hears goes to the guest once its voice socket is known.
  auto udp = net::socket::UdpSocket::bind(Address::loopback_v4(0));
  ASSERT_TRUE(udp && udp->set_nonblocking(true));
  const uint8_t id = guest->link.id;
  ASSERT_TRUE(udp->send_to(voice::pack_frame(id, 0, 0, 0, {}), voice_at()));
  std::vector<float> tone(960 * 2);  // 20 ms at 48 kHz, two channels
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = (i / 2) % 48 < 24 ? 0.3f : -0.3f;
  layer.capture(tone);
  layer.capture(tone);
  frame();
  std::array<uint8_t, 512> buffer;
  const auto got = udp->receive_from(buffer);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size, voice::FRAME_BYTES);
  EXPECT_EQ(buffer[4], 0);  // recorded by the host
  EXPECT_TRUE(a.voice->mic_active(0.5f));

  guest.reset();
  ASSERT_TRUE(host_until([&] { return a.host->remote_players().empty(); }));
  frame();
  EXPECT_FALSE(a.audio.mic);
  EXPECT_EQ(layer.input, nullptr);
}

TEST_F(HostingApp, ReceivedVoiceIsPlayedOnlyWithVoiceChatOn) {
  net::session::Joined guest = join();
  frame();
  auto udp = net::socket::UdpSocket::bind(Address::loopback_v4(0));
  ASSERT_TRUE(udp);

  for (const bool on : {false, true}) {
    layer.pull(4800);  // the device plays out what the last frames queued
    ASSERT_EQ(a.audio.voice_backlog(), 0u);
    a.settings.voice_chat = on;
    const uint16_t seq = on ? 2 : 0;
    ASSERT_TRUE(udp->send_to(loud_frame(guest.link.id, seq), voice_at()));
    ASSERT_TRUE(udp->send_to(loud_frame(guest.link.id, static_cast<uint16_t>(seq + 1)), voice_at()));
    frame();
    ASSERT_EQ(a.voice->voices.count(guest.link.id), 1u);
    // Pulled either way, so nothing piles up in the link while voice chat is off.
    EXPECT_TRUE(a.voice->voices[guest.link.id].queue.empty()) << "voice chat " << on;
    EXPECT_EQ(a.voice->speaking_ids(0.5f), (std::vector<uint8_t>{guest.link.id}));
    if (on) {
      EXPECT_TRUE(a.audio.mic);
      EXPECT_EQ(a.audio.voice_backlog(), 4800u);  // 1,600 samples at 16 kHz, at 48 kHz
    } else {
      EXPECT_FALSE(a.audio.mic);
      EXPECT_EQ(layer.input, nullptr);
      EXPECT_EQ(a.audio.voice_backlog(), 0u);
    }
  }
}

TEST_F(HostingApp, WithoutALinkTheMicStaysClosed) {
  net::session::Joined guest = join();
  frame();
  ASSERT_TRUE(a.audio.mic);
  a.voice.reset();  // the voice port could not be bound
  frame();
  EXPECT_FALSE(a.audio.mic);
}

}  // namespace
