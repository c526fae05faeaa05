// libFuzzer target: a guest's handling of what a host sends, through the game's own path.
// Arbitrary bytes are read as the host's connection by the reader's own step (which drops
// the messages with a non-finite float), and each message it passes on reaches the link
// of an App that joined a loopback host: App::guest_tick takes it as a frame does, through
// Guest2Host::tick, so creature snapshots rebuild or ease the creatures and thrown items,
// chests, gifts, goals and words are applied. The easing runs after each message at a few
// frame lengths, and every creature and thrown item must stay finite through it all: one
// NaN would stay for good and reach the cell lookups of the drawing.
//
// One App and one link serve every input; each input starts without creatures, thrown
// items, chests or edits. Built and run by scripts/fuzz.sh (scripts/fuzz.sh 600
// net_guest); its seeds are in fuzz/corpus/net_guest (fuzz/net_seed_corpus.cpp writes them).
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "../bench/app_bench.hpp"
#include "bytes_stream.hpp"
#include "main/app.hpp"
#include "net/reader.hpp"

namespace {

using net::protocol::Msg;

// The benchmarks' platform without its window or GPU: guest_tick needs neither.
struct NoWindow : app_bench::BenchPlatform {
  NoWindow() { stepped_clock = std::chrono::seconds(1); }
  std::optional<app::platform::Window> create_window(const char*, int, int) override { return app::platform::Window{}; }
  std::optional<gfx::Gfx> create_gfx(const app::platform::Window&) override { return std::nullopt; }
};

struct Session {
  NoWindow platform;
  std::optional<net::session::Host> host;
  std::unique_ptr<app::App> app;
  voxel::world::EditMap no_edits;

  void tick_host() { (void)host->tick(1, false, 0.0f, no_edits); }
};

[[noreturn]] void fail(const char* why) {
  std::fprintf(stderr, "net_guest_fuzz: %s\n", why);
  std::abort();
}

// Made once, silent and with a data folder of its own (emptied first), and never
// released: its threads live as long as the process.
Session& session() {
  static Session* const made = [] {
    app_bench::isolate("qv-net-guest-fuzz");
    auto* s = new Session;
    app::NetOptions net;
    net.listener.port = 0;
    net.host.announce = false;
    s->app = std::make_unique<app::App>(s->platform, game::config::Settings{}, std::vector<game::config::WorldEntry>{},
                                        update::Config{}, net);
    s->host = net::session::Host::open(0, false, net.host);
    if (!s->host) fail("no loopback host");
    auto joining = std::async(std::launch::async, [port = s->host->port(), options = net.guest] {
      return net::session::Guest2Host::connect(net::socket::Address::loopback_v4(port), 0, options);
    });
    while (joining.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) s->tick_host();
    auto result = joining.get();
    auto* joined = std::get_if<net::session::Joined>(&result);
    if (joined == nullptr) fail("the join failed");
    s->app->enter_joined_world(std::move(*joined));
    return s;
  }();
  return *made;
}

template <class Creature>
void check_finite(const std::vector<Creature>& list) {
  for (const Creature& c : list) {
    for (float p : c.position) {
      if (!std::isfinite(p)) std::abort();
    }
    if (!std::isfinite(c.yaw) || !std::isfinite(c.walk_phase)) std::abort();
  }
}

void check_drops(const std::vector<game::drops::DroppedItem>& drops) {
  for (const game::drops::DroppedItem& drop : drops) {
    for (float p : drop.position) {
      if (!std::isfinite(p)) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Session& s = session();
  app::App& a = *s.app;
  a.animals.animals.clear();
  a.monsters.monsters.clear();
  a.animal_snapshot.clear();
  a.monster_snapshot.clear();
  a.drops.clear();
  a.chests.clear();
  a.edits.clear();
  fuzz::BytesStream input({data, size});
  for (int frame = 0; frame < 64; ++frame) {
    std::optional<Msg> msg = net::session::next_message(input);
    if (!msg) break;  // the reader would end the link here
    a.guest->rx.channel.send({0, std::move(*msg)});
    for (float dt : {1.0f / 60.0f, 1.0f / 30.0f, 0.25f}) {
      a.guest_tick(dt);
      check_finite(a.animals.animals);
      check_finite(a.monsters.monsters);
      check_drops(a.drops);
    }
  }
  // Whatever the guest sent back (thrown items, a goal reached) is taken, so nothing piles up.
  s.tick_host();
  if (!a.guest || !a.guest->connected) fail("the link was lost: later inputs would reach nothing");
  return 0;
}
