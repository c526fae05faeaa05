// LAN play in the App over real loopback sessions: the games the listener heard as title
// tiles, hosting an opened world, joining (and every way a join fails), leaving, the own
// state sent 64 times a second, the other players' poses and the social messages sent.
// Hosts bind free ports and announce nothing; the listener hears only what a test hands it.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "../gfx/gpu_fixture.hpp"
#include "assets/png.hpp"
#include "fake_platform.hpp"
#include "game/hud/lan_row.hpp"
#include "game/save.hpp"
#include "net/discovery.hpp"

namespace {

using namespace app_test;
using app::Overlay;
using game::items::Item;
using net::protocol::Msg;

constexpr uint64_t LAN_SEED = 0x1A2B3C;
constexpr float W = 1280.0f, H = 720.0f;

// Polls `done` for at most half a minute of real time (a passing test is done at once),
// running `step` between tries.
template <class Done, class Step>
bool poll_until(Done done, Step step) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    step();
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Runs `work` (a join: it waits for the hand-shake) on a thread of its own while this
// thread ticks the host that answers it; returns what the work returned.
template <class Tick, class Work>
auto while_hosting(Tick tick, Work work) {
  auto pending = std::async(std::launch::async, std::move(work));
  while (pending.wait_for(1ms) != std::future_status::ready) tick();
  return pending.get();
}

// A host session ticked with a world of its own.
auto session_tick(net::session::Host& host, std::vector<net::session::HostEvent>& events) {
  return [&host, &events] {
    static const voxel::world::EditMap none;
    for (auto& e : host.tick(LAN_SEED, true, 0.0f, none)) events.push_back(std::move(e));
  };
}

net::session::Joined join_link(net::session::Host& host, std::vector<net::session::HostEvent>& events,
                               uint32_t look = 0) {
  const uint16_t port = host.port();
  auto result = while_hosting(session_tick(host, events), [port, look] {
    return net::session::Guest2Host::connect(net::socket::Address::loopback_v4(port), look, test_net_options().guest);
  });
  EXPECT_TRUE(std::holds_alternative<net::session::Joined>(result)) << "the join failed";
  return std::get<net::session::Joined>(std::move(result));
}

// A beacon as a game of `version` sends it.
std::vector<uint8_t> beacon(uint16_t port, uint8_t icon, bool adventure, uint8_t version = 4) {
  const net::discovery::Payload p = net::discovery::beacon_payload(port, icon, adventure);
  std::vector<uint8_t> bytes(p.begin(), p.end());
  bytes[4] = version;
  return bytes;
}

std::pair<float, float> tile_centre(size_t j) {
  const game::hud::Rect r = game::hud::lan_layout(W, H).tile(j);
  return {r.x + r.w / 2, r.y + r.h / 2};
}

// Two Apps in one process: one to host, one to join. They share the data folder.
struct Lan : ::testing::Test {
  AppFixture hf{false, false}, gf{false, false};
  app::App& h = *hf.app;
  app::App& g = *gf.app;
  std::vector<net::session::HostEvent> events;

  void SetUp() override {
    std::error_code e;
    std::filesystem::remove(game::save::save_path(LAN_SEED), e);
    h.worlds = {{LAN_SEED, 7, true}};
  }
  void host_world() {
    h.start_world(0);
    ASSERT_TRUE(h.host) << "the world is hosted on loopback";
  }
  // A game on this machine, as the listener lists one heard from another: the listener
  // leaves out beacons of its own machine, so a loopback game is put in its list directly.
  void offer(app::App& a, uint16_t port, uint8_t version = 4) {
    a.listener.found.push_back({a.listener.clock(), net::socket::Address::loopback_v4(port), port, true, 7, version});
  }
  // The guest App clicks tile 0, then runs its frames' join step while a host answers.
  template <class Tick>
  void click_first_tile(Tick tick) {
    const auto [cx, cy] = tile_centre(0);
    EXPECT_TRUE(g.lan_click(W, H, cx, cy));
    EXPECT_TRUE(g.joining) << "the join goes on beside the frames";
    EXPECT_TRUE(finish_join(tick)) << "the join came to an end";
  }
  template <class Tick>
  bool finish_join(Tick tick) {
    return poll_until([&] { return !g.joining; }, [&] {
      tick();
      g.join_step();
    });
  }
  void join() {
    host_world();
    offer(g, h.host->port());
    click_first_tile([&] { tick_host(); });
    ASSERT_TRUE(g.guest) << "joined";
  }
  void tick_host() {
    for (auto& e : h.host->tick(h.seed, h.adventure, h.day_clock, h.edits)) events.push_back(std::move(e));
  }
};

TEST_F(Lan, TheRowListsEveryGameHeardWithItsVersion) {
  // Senders from the documentation range: heard, listed, never contacted.
  auto from = [](uint8_t last) { return net::socket::Address::v4({192, 0, 2, last}, 47777); };
  g.listener.hear(from(10), beacon(5001, 7, true, 4), std::nullopt);
  g.listener.hear(from(11), beacon(5002, 3, false, 3), std::nullopt);
  g.listener.hear(from(12), beacon(5003, 9, true, 5), std::nullopt);
  g.listener.hear(net::socket::Address::loopback_v4(47777), beacon(5004, 1, true, 4), std::nullopt);
  const std::vector<game::hud::LanRow> rows = app::lan_rows(g.listener.found);
  EXPECT_EQ(rows, (std::vector<game::hud::LanRow>{{true, 7, true}, {false, 3, false}, {true, 9, false}}))
      << "this machine's own beacon is left out";
}

TEST_F(Lan, AnOpenedWorldIsHostedOnItsOwnPort) {
  host_world();
  EXPECT_NE(h.host->port(), 0);
  EXPECT_EQ(h.own_port, std::optional<uint16_t>(h.host->port()));
  EXPECT_TRUE(h.in_world);
  EXPECT_FALSE(h.guest);
}

TEST_F(Lan, AGameOfAnotherVersionIsNeverConnectedTo) {
  auto host = quiet_host();
  ASSERT_TRUE(host);
  for (uint8_t version : {3, 5}) {
    g.listener.found.clear();
    offer(g, host->port(), version);
    const auto [cx, cy] = tile_centre(0);
    EXPECT_TRUE(g.lan_click(W, H, cx, cy));
    ASSERT_TRUE(g.toast);
    EXPECT_EQ(g.toast->text, "ELTÉRŐ JÁTÉKVERZIÓ! FRISSÍTSÉTEK UGYANARRA A VERZIÓRA.");
    EXPECT_FLOAT_EQ(g.toast->seconds_left, 4.0f);
    voxel::world::EditMap none;
    for (int i = 0; i < 20; ++i) host->tick(LAN_SEED, false, 0.0f, none);
    EXPECT_EQ(host->pending_count(), 0u) << "no connection was made";
    EXPECT_TRUE(host->remote_players().empty());
    EXPECT_FALSE(g.in_world || g.guest);
  }
}

TEST_F(Lan, AClickBesideTheTilesBelongsToTheWorldList) {
  offer(g, 5001);
  const game::hud::Rect first = game::hud::lan_layout(W, H).tile(0);
  EXPECT_FALSE(g.lan_click(W, H, first.x + first.w + 4, first.y + 10)) << "the gap after tile 0";
  EXPECT_FALSE(g.lan_click(W, H, first.x + 10, first.y - 1)) << "above the band";
  g.listener.found.clear();
  EXPECT_FALSE(g.lan_click(W, H, first.x + 10, first.y + 10)) << "no game heard";
  EXPECT_FALSE(g.toast);
}

TEST_F(Lan, AJoinTakesTheHostsWorld) {
  host_world();
  h.day_clock = 123.5f;
  h.edits.set(1, 2, 3, 4);
  h.edits.set(-40, 70, 9, 20);
  h.edits.set(1, 2, 3, 5);  // the later edit of the cell is the one that counts
  g.settings.look.face = 2;
  g.settings.look.hat = 3;
  g.chat_lines.push_back({64, "old", 5.0f});
  offer(g, h.host->port());
  click_first_tile([&] { tick_host(); });

  ASSERT_TRUE(g.guest);
  EXPECT_TRUE(g.guest->connected);
  EXPECT_TRUE(g.in_world);
  EXPECT_FALSE(g.host);
  EXPECT_EQ(g.seed, LAN_SEED);
  EXPECT_EQ(g.world.seed, LAN_SEED);
  EXPECT_TRUE(g.adventure);
  EXPECT_FLOAT_EQ(g.day_clock, 123.5f);
  EXPECT_EQ(g.edits.size(), 2u);
  EXPECT_EQ(g.edits.get(1, 2, 3), std::optional<uint8_t>(5));
  EXPECT_EQ(g.edits.get(-40, 70, 9), std::optional<uint8_t>(20));
  const game::inventory::Inventory kit = game::inventory::Inventory::with_starter_kit(true);
  EXPECT_EQ(g.inventory.hotbar, kit.hotbar) << "the starter kit of the host's mode";
  EXPECT_EQ(g.inventory.bag, kit.bag);
  EXPECT_TRUE(g.chat_lines.empty()) << "the world was reset";
  EXPECT_EQ(g.overlay, Overlay::None);
  EXPECT_FALSE(g.toast);
  EXPECT_EQ(g.frame_clock, gf.platform.clock);

  tick_host();
  ASSERT_EQ(h.host->remote_players().size(), 1u);
  EXPECT_EQ(h.host->remote_players().begin()->second.look, g.settings.look.pack()) << "the look went with the Hello";
  EXPECT_EQ(h.remote_icon(h.host->remote_players().begin()->first), 99) << "its face 2";
}

TEST_F(Lan, AFullWorldSaysSoAndStaysOnTheTitle) {
  host_world();
  std::vector<net::session::Joined> guests;
  for (int i = 0; i < 3; ++i) guests.push_back(join_link(*h.host, events));
  ASSERT_EQ(h.host->remote_players().size(), 3u);
  offer(g, h.host->port());
  click_first_tile([&] { tick_host(); });
  ASSERT_TRUE(g.toast);
  EXPECT_EQ(g.toast->text, "EZ A VILÁG MÁR MEGTELT.");
  EXPECT_FLOAT_EQ(g.toast->seconds_left, 4.0f);
  EXPECT_FALSE(g.in_world || g.guest);
  EXPECT_EQ(g.seed, app::TITLE_SEED) << "nothing of the world was touched";
}

// A host played by the test: takes one connection, reads its Hello and answers `reply`
// (nothing at all when none), then closes.
struct OneShotHost {
  net::socket::TcpListener listener;
  std::thread thread;

  explicit OneShotHost(std::optional<Msg> reply)
      : listener(*net::socket::TcpListener::bind(net::socket::Address::loopback_v4(0))) {
    listener.set_nonblocking(true);
    thread = std::thread([this, reply] {
      std::optional<net::socket::TcpStream> s;
      poll_until([&] { return s.has_value(); }, [&] { s = listener.accept(); });
      if (!s) return;  // nobody came: the test has failed already
      s->set_blocking(true);
      s->set_read_timeout(30000ms);
      (void)Msg::read_from(*s);
      if (reply) (void)reply->write_to(*s);
    });
  }
  ~OneShotHost() { thread.join(); }
  uint16_t port() const { return listener.local_address()->port; }
};

TEST_F(Lan, EveryFailedJoinTellsWhy) {
  struct Case {
    std::optional<Msg> reply;
    const char* toast;
  } cases[] = {
      {Msg{Msg::Reject{1}}, "ELTÉRŐ JÁTÉKVERZIÓ! FRISSÍTSÉTEK UGYANARRA A VERZIÓRA."},
      {Msg{Msg::Reject{2}}, "EZ A VILÁG MÁR MEGTELT."},
      {Msg{Msg::Reject{9}}, "EZ A VILÁG MÁR MEGTELT."},
      {Msg{Msg::SetBlock{1, 2, 3, 4}}, "NEM SIKERÜLT CSATLAKOZNI."},  // not a reply to a Hello
      {std::nullopt, "NEM SIKERÜLT CSATLAKOZNI."},                   // closed without a word
  };
  for (const Case& c : cases) {
    OneShotHost fake(c.reply);
    g.listener.found.clear();
    offer(g, fake.port());
    g.toast.reset();
    const auto [cx, cy] = tile_centre(0);
    EXPECT_TRUE(g.lan_click(W, H, cx, cy));
    ASSERT_TRUE(finish_join([] {}));
    ASSERT_TRUE(g.toast) << c.toast;
    EXPECT_EQ(g.toast->text, c.toast);
    EXPECT_FLOAT_EQ(g.toast->seconds_left, 4.0f);
    EXPECT_FALSE(g.in_world || g.guest);
  }
}

TEST_F(Lan, ARefusedConnectionTellsItFailed) {
  uint16_t closed_port = 0;
  {
    auto taken = net::socket::TcpListener::bind(net::socket::Address::loopback_v4(0));
    ASSERT_TRUE(taken);
    closed_port = taken->local_address()->port;
  }  // nobody listens there any more
  offer(g, closed_port);
  const auto [cx, cy] = tile_centre(0);
  EXPECT_TRUE(g.lan_click(W, H, cx, cy));
  ASSERT_TRUE(finish_join([] {}));
  ASSERT_TRUE(g.toast);
  EXPECT_EQ(g.toast->text, "NEM SIKERÜLT CSATLAKOZNI.");
  EXPECT_FALSE(g.in_world || g.guest);
}

// A host that answers a Hello with its Welcome one byte every 100 ms: 2.3 s for the
// whole reply. It stops once the guest has gone.
struct TricklingHost {
  net::socket::TcpListener listener = *net::socket::TcpListener::bind(net::socket::Address::loopback_v4(0));
  std::thread thread{[this] {
    auto s = listener.accept();
    if (!s) return;
    s->set_read_timeout(30000ms);
    (void)Msg::read_from(*s);
    const std::vector<uint8_t> body = Msg{Msg::Welcome{1, LAN_SEED, true, 5.0f, {}}}.encode();
    std::vector<uint8_t> frame = {static_cast<uint8_t>(body.size()), 0, 0, 0};
    frame.insert(frame.end(), body.begin(), body.end());
    for (uint8_t byte : frame) {
      std::this_thread::sleep_for(100ms);
      if (s->write_some(std::span<const uint8_t>(&byte, 1)).error) break;
    }
  }};
  ~TricklingHost() { thread.join(); }
  uint16_t port() const { return listener.local_address()->port; }
};

TEST_F(Lan, AHostThatTricklesItsWelcomeFailsTheJoinWhileTheFramesGoOn) {
  g.net_options.guest.reply_deadline = 500ms;
  TricklingHost slow;
  offer(g, slow.port());
  const auto [cx, cy] = tile_centre(0);
  EXPECT_TRUE(g.lan_click(W, H, cx, cy));
  // The click came back before the hand-shake ended: its outcome is for a later frame.
  EXPECT_TRUE(g.joining);
  EXPECT_FALSE(g.toast || g.in_world);
  const auto [cx2, cy2] = tile_centre(0);
  EXPECT_TRUE(g.lan_click(W, H, cx2, cy2)) << "a second click while joining is taken";
  ASSERT_TRUE(poll_until([&] { return !g.joining; }, [&] {
    gf.platform.clock += 16ms;
    g.redraw();
  }));
  ASSERT_TRUE(g.toast);
  EXPECT_EQ(g.toast->text, "NEM SIKERÜLT CSATLAKOZNI.");
  EXPECT_FALSE(g.in_world || g.guest);
}

TEST_F(Lan, TheWindowAnswersWhileAJoinIsUnderWay) {
  host_world();
  offer(g, h.host->port());
  const auto [cx, cy] = tile_centre(0);
  // Escape gives the join up: the host, answering late, sees its guest come and go, and
  // the title stays with nothing to say.
  EXPECT_TRUE(g.lan_click(W, H, cx, cy));
  ASSERT_TRUE(g.joining);
  gf.key(SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(g.joining);
  ASSERT_TRUE(poll_until(
      [&] {
        return std::any_of(events.begin(), events.end(), [](const net::session::HostEvent& ev) {
          return std::holds_alternative<net::session::HostEvent::Left>(ev.kind);
        });
      },
      [&] {
        tick_host();
        g.redraw();
      }));
  EXPECT_TRUE(h.host->remote_players().empty());
  EXPECT_FALSE(g.in_world || g.guest || g.toast);

  // The window's close ends the loop at once, the join still under way. (The frames
  // above aged the listener's list: the game is heard again.)
  g.listener.found.clear();
  offer(g, h.host->port());
  EXPECT_TRUE(g.lan_click(W, H, cx, cy));
  ASSERT_TRUE(g.joining);
  gf.send(platform::CloseRequested{});
  EXPECT_TRUE(gf.loop.exit);

  // Opening a world of its own gives a join up too.
  g.worlds = {{0x5EED, 1, false}};
  g.start_world(0);
  EXPECT_FALSE(g.joining);
  EXPECT_EQ(g.seed, 0x5EEDu);
}

// The tests that look at world files use seeds of their own: the tests of this folder
// share one data folder and may run side by side.
TEST_F(Lan, AGuestWhoLeavesWritesNothing) {
  constexpr uint64_t OWN_SEED = 0x6E57;
  const std::filesystem::path file = game::save::save_path(OWN_SEED);
  std::error_code e;
  std::filesystem::remove(file, e);
  h.worlds = {{OWN_SEED, 7, true}};
  join();
  g.day_clock = 50.0f;
  g.leave_world();
  EXPECT_FALSE(std::filesystem::exists(file)) << "a guest never writes the world";
  EXPECT_FALSE(g.guest || g.in_world);
  ASSERT_TRUE(poll_until([&] { return h.host->remote_players().empty(); }, [&] { tick_host(); }));
  EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const net::session::HostEvent& ev) {
    return std::holds_alternative<net::session::HostEvent::Left>(ev.kind);
  }));
}

// The title shows the last world only when its game ended well: a lost game's edits are
// given up, and one lost while its world was still arriving says the join failed.
TEST_F(Lan, ALostGamesEditsAreGivenUpAndALostJoinSaysSo) {
  enum class End { Leave, HostGone, HostGoneMidJoin };
  for (const End end : {End::Leave, End::HostGone, End::HostGoneMidJoin}) {
    SCOPED_TRACE(static_cast<int>(end));
    h.leave_world();
    events.clear();
    host_world();
    const size_t count = end == End::HostGoneMidJoin ? net::protocol::MAX_WELCOME_EDITS + 1000 : 3;
    for (size_t i = 0; i < count; ++i) h.edits.set(static_cast<int32_t>(i % 256), 10, static_cast<int32_t>(i / 256), 3);
    g.listener.found.clear();
    offer(g, h.host->port());
    click_first_tile([&] { tick_host(); });
    ASSERT_TRUE(g.guest);
    ASSERT_FALSE(g.edits.empty());
    g.toast.reset();
    if (end == End::Leave) {
      g.leave_world();
      EXPECT_EQ(g.edits.size(), count) << "an honest game's world stays for the title";
      EXPECT_FALSE(g.toast);
      continue;
    }
    h.host.reset();  // the host's game ends at once, whatever it had still to send
    ASSERT_TRUE(poll_until([&] { return !g.guest->connected; }, [&] { g.guest_tick(0.0f); }));
    g.leave_lost_game();
    EXPECT_FALSE(g.guest || g.in_world);
    EXPECT_TRUE(g.edits.empty()) << "a lost game's edits were kept";
    if (end == End::HostGoneMidJoin) {
      ASSERT_TRUE(g.toast);
      EXPECT_EQ(g.toast->text, "NEM SIKERÜLT CSATLAKOZNI.");
    } else {
      EXPECT_FALSE(g.toast);
    }
  }
}

TEST_F(Lan, AHostWhoLeavesSavesAndCloses) {
  constexpr uint64_t OWN_SEED = 0x6057;
  std::error_code e;
  std::filesystem::remove(game::save::save_path(OWN_SEED), e);
  h.worlds = {{OWN_SEED, 7, true}};
  host_world();
  net::session::Joined link = join_link(*h.host, events);
  h.day_clock = 200.0f;
  h.leave_world();
  EXPECT_FALSE(h.host);
  EXPECT_FALSE(h.in_world);
  // The last save is written while the title's frames go on.
  ASSERT_TRUE(poll_until([&] { return !h.saver.busy(); }, [&] { h.redraw(); }));
  const game::save::Loaded saved = game::save::load(OWN_SEED);
  ASSERT_TRUE(saved.data) << "the host writes its world";
  EXPECT_FLOAT_EQ(saved.data->clock, 200.0f);
  EXPECT_TRUE(poll_until([&] { return !link.link.connected; }, [&] { link.link.tick(); })) << "the guest is let go";
}

// Every PlayerState a guest link received before the host's closing chat line.
std::vector<Msg::PlayerState> states_until_marker(net::session::Guest2Host& link) {
  std::vector<Msg::PlayerState> states;
  bool marker = false;
  poll_until([&] { return marker; },
             [&] {
               for (auto& item : link.rx.channel.take_all()) {
                 if (!item.second) continue;
                 if (const auto* s = std::get_if<Msg::PlayerState>(&item.second->kind)) states.push_back(*s);
                 if (std::holds_alternative<Msg::Chat>(item.second->kind)) marker = true;
               }
             });
  EXPECT_TRUE(marker) << "the marker arrived";
  return states;
}

TEST_F(Lan, TheOwnStateGoesOutEverySixtyFourthOfASecondAtMostOncePerFrame) {
  host_world();
  net::session::Joined link = join_link(*h.host, events);
  h.settings.look = {3, 2, 7, 1, 2, 4};
  h.player.position = {1.5f, 80.0f, -2.25f};
  h.player.yaw = 0.75f;
  h.player.pitch = -0.5f;
  h.inventory.armor[0] = {Item::armor(game::items::Material::Iron, game::items::ArmorPiece::Helmet), 1};
  h.inventory.armor[3] = {Item::armor(game::items::Material::Obsidian, game::items::ArmorPiece::Boots), 1};
  h.inventory.armor[1] = {Item::block(9), 1};  // not armour: counts as none

  // Frame times in turn: the first frame sends; 5 ms frames send once the 1/64 s is up;
  // a long frame sends once, and the period restarts from it.
  const float frames[] = {0.016f, 0.005f, 0.005f, 0.006f, 0.1f, 0.005f};
  const bool sends[] = {true, false, false, true, true, false};
  size_t expected = 0;
  for (size_t i = 0; i < std::size(frames); ++i) {
    h.send_player_state(frames[i]);
    if (sends[i]) {
      ++expected;
      EXPECT_FLOAT_EQ(h.pose_timer, 1.0f / 64.0f) << "frame " << i << ": set, not added";
    }
  }
  h.host->broadcast(Msg{Msg::Chat{0, "end"}});
  const std::vector<Msg::PlayerState> states = states_until_marker(link.link);
  ASSERT_EQ(states.size(), expected);
  const Msg::PlayerState want{0, h.settings.look.pack(), 1.5f, 80.0f, -2.25f, 0.75f, -0.5f, 3u | (8u << 24)};
  EXPECT_EQ(states.front(), want);
}

TEST_F(Lan, SinglePlaySendsNoState) {
  h.start_world(0);
  h.host.reset();
  h.pose_timer = 0.0f;
  h.send_player_state(0.02f);
  EXPECT_LT(h.pose_timer, 0.0f) << "nothing sent, the timer is not restarted";
}

TEST_F(Lan, AGuestWhoseStateCannotBeWrittenLosesTheLink) {
  join();
  g.guest->stream.shutdown();  // the connection is over both ways
  EXPECT_TRUE(poll_until([&] { return !g.guest->connected; }, [&] { g.send_player_state(1.0f); }));
}

TEST_F(Lan, RemotePosesFollowThePeerTableAndGoWithALeavingGuest) {
  host_world();
  net::session::Joined first = join_link(*h.host, events, 0x10000);  // face 1
  net::session::Joined second = join_link(*h.host, events, 0x20000);
  first.link.send(Msg{Msg::PlayerState{0, 0x10000, 4, 70, 5, 0.5f, 0, 6u}});
  second.link.send(Msg{Msg::PlayerState{0, 0x20000, -8, 72, 1, 0, 0, 0}});
  ASSERT_TRUE(poll_until(
      [&] {
        const auto& table = h.host->remote_players();
        return table.size() == 2 && table.at(first.link.id).x == 4.0f && table.at(second.link.id).x == -8.0f;
      },
      [&] { tick_host(); }));
  h.exchange_poses(1.0f / 60.0f);
  ASSERT_EQ(h.remote_poses.size(), 2u);
  EXPECT_EQ(h.remote_poses.at(first.link.id).latest, (app::Pose{4, 70, 5, 0.5f, 0}));
  const std::vector<app::RemotePlayerView> shown = h.remote_players();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].id, first.link.id) << "in the table's order";
  EXPECT_EQ(shown[0].look, 0x10000u);
  EXPECT_EQ(shown[0].armour, 6u);
  EXPECT_EQ(shown[0].pose, (app::Pose{4, 70, 5, 0.5f, 0}));
  EXPECT_EQ(h.remote_icon(first.link.id), 98);
  EXPECT_EQ(h.remote_icon(200), 65) << "an unknown id: its slot tile";

  const uint8_t gone = first.link.id;
  { net::session::Joined leaving = std::move(first); }
  ASSERT_TRUE(poll_until([&] { return h.host->remote_players().size() == 1; }, [&] { tick_host(); }));
  h.exchange_poses(1.0f / 60.0f);
  EXPECT_FALSE(h.remote_poses.contains(gone));
  EXPECT_EQ(h.remote_poses.size(), 1u);
  EXPECT_EQ(h.remote_players().size(), 1u);

  h.host.reset();
  h.exchange_poses(1.0f / 60.0f);
  EXPECT_TRUE(h.remote_poses.empty()) << "single play shows nobody";
  EXPECT_TRUE(h.remote_players().empty());
}

TEST_F(Lan, AGuestFollowsTheLinksTableAndNeverAPoseThatIsNotANumber) {
  auto host = quiet_host();
  ASSERT_TRUE(host);
  offer(g, host->port());
  click_first_tile(session_tick(*host, events));
  ASSERT_TRUE(g.guest);
  auto& table = g.guest->players;
  table[0] = {0x20000, 1, 70, 2, 0, 0, 0};
  table[5] = {0, std::nanf(""), 70, 2, 0, 0, 0};
  table[6] = {0, 1, 70, 2, 3e38f, 0, 0};
  g.exchange_poses(1.0f / 60.0f);
  EXPECT_TRUE(g.remote_poses.contains(0));
  EXPECT_FALSE(g.remote_poses.contains(5)) << "a pose that is not a number is not followed";
  EXPECT_EQ(g.remote_icon(0), 99);
  // A turn between huge opposite yaws is not a number: that player is not drawn.
  table[6].yaw = -3e38f;
  g.exchange_poses(1.0f / 60.0f);
  std::vector<uint8_t> ids;
  for (const app::RemotePlayerView& r : g.remote_players()) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<uint8_t>{0}));

  table.erase(0);
  g.exchange_poses(1.0f / 60.0f);
  EXPECT_FALSE(g.remote_poses.contains(0)) << "gone with its table entry";
}

TEST_F(Lan, ChatLinesGoToTheHostAndToEveryGuest) {
  join();
  const uint8_t id = g.guest->id;
  g.handle_key(SDL_SCANCODE_T, true);
  ASSERT_TRUE(g.chat_open);
  g.chat_key(SDL_SCANCODE_A, "  szia ");
  g.chat_key(SDL_SCANCODE_RETURN, "");
  ASSERT_EQ(g.chat_lines.size(), 1u);
  EXPECT_EQ(g.chat_lines[0].text, "szia") << "shown here too";
  bool heard = false;
  ASSERT_TRUE(poll_until([&] { return heard; },
                         [&] {
                           tick_host();
                           for (const auto& ev : events) {
                             if (const auto* c = std::get_if<net::session::HostEvent::Chat>(&ev.kind)) {
                               heard = heard || (c->id == id && c->text == "szia");
                             }
                           }
                         }));

  h.handle_key(SDL_SCANCODE_T, true);
  ASSERT_TRUE(h.chat_open);
  h.chat_key(SDL_SCANCODE_A, "hello");
  h.chat_key(SDL_SCANCODE_KP_ENTER, "");
  std::vector<net::session::GuestEvent> words;
  ASSERT_TRUE(poll_until([&] { return !words.empty(); }, [&] { words = g.guest->tick(); }));
  EXPECT_EQ(words, (std::vector<net::session::GuestEvent>{{Msg::Chat{0, "hello"}}}));

  // With text chat switched off the line never opens, so nothing is typed or sent.
  g.settings.text_chat = false;
  g.handle_key(SDL_SCANCODE_T, true);
  EXPECT_FALSE(g.chat_open);
}

TEST_F(Lan, QuickMessagesAndPingsGoToTheOtherSide) {
  join();
  const uint8_t id = g.guest->id;
  g.player.position = {0.5f, 300.0f, 0.5f};  // above the world: the marker is 24 ahead
  g.player.yaw = 0.0f;
  g.player.pitch = 0.0f;
  g.send_quick_message(2);
  ASSERT_EQ(g.pings.size(), 1u);
  bool quick = false, ping = false;
  ASSERT_TRUE(poll_until([&] { return quick && ping; },
                         [&] {
                           tick_host();
                           for (const auto& ev : events) {
                             if (const auto* q = std::get_if<net::session::HostEvent::QuickMsg>(&ev.kind)) {
                               quick = quick || (q->id == id && q->message == 2);
                             }
                             if (const auto* p = std::get_if<net::session::HostEvent::Ping>(&ev.kind)) {
                               ping = ping || (p->x == g.pings[0].position[0] && p->y == g.pings[0].position[1]);
                             }
                           }
                         }));
  h.send_quick_message(3);
  std::vector<net::session::GuestEvent> heard;
  ASSERT_TRUE(poll_until([&] { return !heard.empty(); }, [&] { heard = g.guest->tick(); }));
  // Only the marker message places a ping: the quick message comes alone.
  EXPECT_EQ(heard, (std::vector<net::session::GuestEvent>{{Msg::QuickMsg{0, 3}}}));
}

TEST_F(Lan, AMarkerFromAPositionThatIsNotANumberIsNeitherShownNorSent) {
  join();
  g.player.position = {std::nanf(""), 80.0f, 0.0f};
  g.send_quick_message(2);
  EXPECT_TRUE(g.pings.empty());
  EXPECT_EQ(g.quick_banners.size(), 1u) << "the message itself still goes";
  bool quick = false;
  ASSERT_TRUE(poll_until([&] { return quick; },
                         [&] {
                           tick_host();
                           for (const auto& ev : events) {
                             quick = quick || std::holds_alternative<net::session::HostEvent::QuickMsg>(ev.kind);
                             EXPECT_FALSE(std::holds_alternative<net::session::HostEvent::Ping>(ev.kind));
                           }
                         }));
}

std::vector<uint8_t> read_lan_surface(app::App& a) {
  auto frame = a.gfx->surface.get_current_texture();
  const auto& texture = std::get<gfx::gpu::SurfaceTexture>(frame).texture;
  gfx_test::HeadlessGpu gpu{a.gfx->adapter, a.gfx->device, a.gfx->queue};
  gfx_test::Target t{a.gfx->config.width, a.gfx->config.height, texture, {}};
  gfx::gpu::CommandEncoder encoder = a.gfx->device.create_command_encoder("read back");
  return gfx_test::read_back(gpu, t, encoder);
}

// The real frame on a GPU context: the title click reaches the LAN row, and a hosted world
// draws its other players and markers, far-flung and broken ones included.
TEST(LanFrame, TheTitleClickReachesTheLanRowAndOtherPlayersAreDrawn) {
  AppFixture f(true);
  app::App& a = *f.app;
  ASSERT_TRUE(a.gfx) << "a GPU context";
  a.listener.found.push_back({a.listener.clock(), net::socket::Address::loopback_v4(9), 9, false, 2, 3});
  const game::hud::Rect tile = game::hud::lan_layout(static_cast<float>(a.gfx->config.width),
                                                     static_cast<float>(a.gfx->config.height))
                                   .tile(0);
  f.send(platform::CursorMoved{tile.x + 5, tile.y + 5});
  f.click();
  ASSERT_TRUE(a.toast);
  EXPECT_EQ(a.toast->text, "ELTÉRŐ JÁTÉKVERZIÓ! FRISSÍTSÉTEK UGYANARRA A VERZIÓRA.");
  f.platform.clock += 16'666'667ns;
  f.send(platform::RedrawRequested{});  // the title frame with the row and the toast

  std::error_code e;
  std::filesystem::remove(game::save::save_path(LAN_SEED), e);
  a.worlds = {{LAN_SEED, 0, false}};
  a.start_world(0);
  ASSERT_TRUE(a.host);
  std::vector<net::session::HostEvent> events;
  std::vector<net::session::Joined> guests;
  guests.push_back(join_link(*a.host, events, 0x123456));
  guests.push_back(join_link(*a.host, events, 0xFFFFFFFF));
  const uint32_t iron_helmet = 3;
  guests[0].link.send(Msg{Msg::PlayerState{0, 0x123456, a.player.position[0] - 2.5f, a.player.position[1],
                                           a.player.position[2] - 1.5f, 1.0f, 0.2f, iron_helmet}});
  guests[1].link.send(Msg{Msg::PlayerState{0, 0xFFFFFFFF, 3e38f, -3e38f, 3e38f, 0, 0, 0xFFFFFFFF}});
  ASSERT_TRUE(poll_until([&] { return a.host->remote_players().size() == 2 &&
                                      a.host->remote_players().begin()->second.armour == iron_helmet &&
                                      std::prev(a.host->remote_players().end())->second.x == 3e38f; },
                         [&] { session_tick(*a.host, events)(); }));
  a.pings.push_back({{std::nanf(""), 80.0f, 0.0f}, 5.0f});
  a.third_person = true;
  for (int frame = 0; frame < 3; ++frame) {
    f.platform.clock += 16'666'667ns;
    f.send(platform::RedrawRequested{});
  }
  EXPECT_EQ(a.remote_poses.size(), 2u);
  EXPECT_EQ(a.remote_players().size(), 2u) << "far away is still a number";
  EXPECT_TRUE(a.in_world);
  const size_t with_players = a.opaque_models.verts.size();
  const std::filesystem::path png = std::filesystem::path(QV_TEST_OUTPUT_DIR) / "main_lan_players.png";
  EXPECT_TRUE(assets::png::write(png.string(), a.gfx->config.width, a.gfx->config.height, read_lan_surface(a)));

  a.host.reset();  // single play from here: nobody else to draw
  f.platform.clock += 16'666'667ns;
  f.send(platform::RedrawRequested{});
  EXPECT_LT(a.opaque_models.verts.size(), with_players) << "the other players' models are gone";
}

}  // namespace
