// A guest's frames while its host sends bursts: the App joined to a host played by this
// benchmark on loopback (it speaks frames by hand, as a hostile host would), in a world
// streamed in on SDL's offscreen driver with the real clock. Each burst is well-formed:
//   0  100,000 Give of stone to the guest (its bag fills, and it throws the rest back)
//   1  100,000 small Entities snapshots (one sheep each, a new place each time)
//   2  300 full-size Drops lists (the most records one body holds)
//   3  100,000 SetBlock near the player
// The host writes the burst as fast as the guest takes it; frames run until the burst is
// written and handled, then for another second.
//
// BM_GuestBurst/<n>: gap_ms is the longest time between two of the guest's PlayerStates as
// the host received them (what the other players see of a frozen guest), frame_ms the
// longest frame, quiet_frame_ms the longest of the two seconds before the burst, handled_s
// how long the burst took to be written and handled, connected 0 when the guest left the
// host as a flooder; base_mib the resident memory before the burst, peak_mib the most above it
// during the burst, after_mib what is left above it a second after. BM_GuestLinkEnd: the
// host closes the connection, the guest leaves the world; left_mib is the resident memory
// a second later above what it was just before, left_vs_first_mib above the first burst's
// base (each burst that lost its link joined and streamed a world again). Run them in order:
//   build/plain/qv_benchmarks --benchmark_filter='Guest(Burst|LinkEnd)'
// With QV_BURST_TRACE set, every frame past 250 ms is written to stderr with how many
// messages waited before and after it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app_bench.hpp"
#include "game/save.hpp"
#include "net/guest.hpp"
#include "net/protocol.hpp"
#include "net/socket.hpp"

namespace {

using namespace std::chrono_literals;
using net::protocol::Msg;
using Clock = std::chrono::steady_clock;

constexpr uint64_t WORLD_SEED = 20261216;
constexpr uint8_t GUEST_ID = 1;

// The host's side: one connection, a thread that hears the guest, and bursts on demand.
struct TestHost {
  net::socket::TcpListener listener = *net::socket::TcpListener::bind(net::socket::Address::loopback_v4(0));
  std::optional<net::socket::TcpStream> stream;
  std::thread hearing;
  std::mutex mutex;
  Clock::time_point last_state{};
  double longest_gap = 0.0;  // seconds between two PlayerStates since the last reset
  std::atomic<bool> ended{false};

  uint16_t port() const { return listener.local_address()->port; }
  // Accepts the guest, answers its Hello and starts hearing it.
  // A full Welcome (as many edits as one holds, under the spawn) has a follow-up.
  bool welcome(bool full = false) {
    stream = listener.accept();
    if (!stream) return false;
    stream->set_blocking(true);
    if (!std::holds_alternative<Msg>(Msg::read_from(*stream))) return false;
    Msg::Welcome welcome{GUEST_ID, WORLD_SEED, false, 100.0f, {}};
    if (full) {
      for (size_t i = 0; i < net::protocol::MAX_WELCOME_EDITS; ++i) {
        welcome.edits.push_back({static_cast<int32_t>(i % 256), 2 + static_cast<int32_t>(i / 65536), static_cast<int32_t>(i / 256 % 256), 1});
      }
      // In the host's map order: column by column, cells in order within each.
      std::sort(welcome.edits.begin(), welcome.edits.end(), [](const auto& a, const auto& b) {
        const auto key = [](const voxel::world::WorldEdit& e) {
          return std::pair{voxel::chunk::ChunkPos::of_block(e.x, e.z), voxel::world::Cell{e.x, e.y, e.z}};
        };
        return key(a) < key(b);
      });
    }
    if (Msg{std::move(welcome)}.write_to(*stream)) return false;
    auto reading = stream->duplicate();
    if (!reading) return false;
    hearing = std::thread([this, reading = std::move(*reading)]() mutable {
      for (;;) {
        net::protocol::ReadResult got = Msg::read_from(reading);
        const auto* msg = std::get_if<Msg>(&got);
        if (msg == nullptr) break;
        if (!std::holds_alternative<Msg::PlayerState>(msg->kind)) continue;
        std::lock_guard lock(mutex);
        const Clock::time_point now = Clock::now();
        if (last_state != Clock::time_point{}) {
          longest_gap = std::max(longest_gap, std::chrono::duration<double>(now - last_state).count());
        }
        last_state = now;
      }
      ended = true;
    });
    return true;
  }
  void reset_gap() {
    std::lock_guard lock(mutex);
    longest_gap = 0.0;
    last_state = Clock::time_point{};
  }
  double gap() {
    std::lock_guard lock(mutex);
    return longest_gap;
  }
  void close() {
    if (stream) stream->shutdown();
    if (hearing.joinable()) hearing.join();
  }
};

Msg burst_message(int kind, int i, const std::array<float, 3>& at) {
  switch (kind) {
    case 0:
      return Msg{Msg::Give{GUEST_ID, game::save::item_id(game::items::Item::block(3)), 1}};
    case 1:
      return Msg{Msg::Entities{100.0f, {{at[0] + static_cast<float>(i % 32), at[1], at[2], 0.0f, 1}}, {}}};
    case 2: {
      Msg::Drops list;
      list.drops.resize(net::protocol::MAX_DROPS);
      for (size_t k = 0; k < list.drops.size(); ++k) {
        list.drops[k] = {static_cast<uint32_t>(k), at[0] + static_cast<float>(k % 16), at[1], at[2], 3, 1};
      }
      return Msg{std::move(list)};
    }
    default: {
      const int32_t x = static_cast<int32_t>(at[0]) - 24 + i % 48;
      const int32_t z = static_cast<int32_t>(at[2]) - 24 + i / 48 % 48;
      return Msg{Msg::SetBlock{x, 70 + i / 2304 % 40, z, static_cast<uint8_t>(i % 2 == 0 ? 3 : 0)}};
    }
  }
}
int burst_count(int kind) { return kind == 2 ? 300 : 100000; }

struct GuestBench {
  app_bench::BenchPlatform platform;
  std::unique_ptr<app::App> app;
  std::unique_ptr<TestHost> host;
  bool gpu = false;
  double first_base_mib = 0.0;

  GuestBench() {
    app_bench::isolate("quarvelle_guest_burst_bench");
    app = std::make_unique<app::App>(platform, game::config::Settings{}, std::vector<game::config::WorldEntry>{});
    app::Loop loop;
    app->resumed(loop);
    gpu = app->gfx.has_value();
  }
  // A new host and a join to it, as the App's own join does but without its title-screen
  // steps; the world streamed in around the player. A burst that left the link lost
  // leaves the next one a fresh link.
  bool join(bool full = false) {
    if (app->guest && app->guest->connected && !full) return true;
    if (app->in_world) app->leave_world();
    if (host) host->close();
    host = std::make_unique<TestHost>();
    std::thread accepting([this, full] { (void)host->welcome(full); });
    auto joined = net::session::Guest2Host::connect(net::socket::Address::loopback_v4(host->port()), 0);
    accepting.join();
    auto* link = std::get_if<net::session::Joined>(&joined);
    if (link == nullptr) return false;
    app->reset_world(link->seed, link->adventure);
    app->day_clock = link->clock;
    for (const voxel::world::WorldEdit& e : link->edits) app->edits.set(e.x, e.y, e.z, e.block);
    app->guest = std::move(link->link);
    app->in_world = true;
    app->frame_clock = platform.now();
    (void)app_bench::stream_in(*app, platform, 3000);
    return app->guest.has_value();
  }
};

GuestBench& bench() {
  static GuestBench b;
  return b;
}

// Frames for `seconds` of real time; the longest frame and the most resident memory seen.
void run_frames(GuestBench& b, double seconds, double& longest_frame, double& peak_mib,
                const std::function<bool()>& until = {}) {
  const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (Clock::now() < end || (until && !until())) {
    const Clock::time_point start = Clock::now();
    const bool playing = b.app->guest && b.app->guest->connected;
    const size_t before = playing ? b.app->guest->waiting() : 0;
    b.app->redraw();
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    // The frame that leaves the world after a lost link is not the burst's.
    if (playing) longest_frame = std::max(longest_frame, took);
    if (playing && took > 0.25 && std::getenv("QV_BURST_TRACE")) {
      std::fprintf(stderr, "frame %.0f ms: waiting %zu -> %zu, drops %zu, connected %d\n", took * 1e3, before,
                   b.app->guest ? b.app->guest->waiting() : 0, b.app->drops.size(),
                   b.app->guest && b.app->guest->connected ? 1 : 0);
    }
    peak_mib = std::max(peak_mib, app_bench::resident_mib());
    if (!b.app->guest) return;
    if (until && Clock::now() > end + 120s) return;  // broken: never handled
  }
}

// Frames until the guest has left its game: the most edits it held meanwhile and the main
// thread's CPU time of its longest frame while still joined.
struct UntilLeft {
  size_t most_edits = 0;
  double longest_cpu = 0.0;
};
UntilLeft run_until_left(GuestBench& b, double& longest_frame, double& peak_mib) {
  UntilLeft seen;
  double cpu = app_bench::thread_cpu_seconds();
  run_frames(b, 0.0, longest_frame, peak_mib, [&] {
    const double now_cpu = app_bench::thread_cpu_seconds();
    if (b.app->guest && b.app->guest->connected) seen.longest_cpu = std::max(seen.longest_cpu, now_cpu - cpu);
    cpu = now_cpu;
    seen.most_edits = std::max(seen.most_edits, b.app->edits.size());
    return !b.app->guest;
  });
  return seen;
}

void BM_GuestBurst(benchmark::State& state) {
  GuestBench& b = bench();
  if (!b.gpu || !b.join()) {
    state.SkipWithError("no GPU window, or the join failed");
    return;
  }
  TestHost& host = *b.host;
  const int kind = static_cast<int>(state.range(0));
  for (auto _ : state) {
    double quiet_frame = 0.0, unused_peak = 0.0;
    run_frames(b, 2.0, quiet_frame, unused_peak);  // settle: the longest frame without a burst
    const double base = app_bench::resident_mib();
    if (b.first_base_mib == 0.0) b.first_base_mib = base;
    host.reset_gap();
    const std::array<float, 3> at = b.app->player.position;
    std::atomic<bool> written{false};
    std::thread writer([&] {
      for (int i = 0; i < burst_count(kind); ++i) {
        if (burst_message(kind, i, at).write_to(*host.stream)) break;
      }
      written = true;
    });
    double longest_frame = 0.0, peak = base;
    const Clock::time_point start = Clock::now();
    run_frames(b, 0.0, longest_frame, peak, [&] { return written && b.app->guest && b.app->guest->waiting() == 0; });
    const double handled = std::chrono::duration<double>(Clock::now() - start).count();
    const bool connected = b.app->guest && b.app->guest->connected;
    const double gap = host.gap();  // up to the end of the burst or of the link
    // A lost link makes the host's writes fail at once; the world is left at the next frame.
    if (!connected) host.close();
    writer.join();
    run_frames(b, 1.0, longest_frame, peak);
    const double after = app_bench::resident_mib();
    state.counters["handled_s"] = handled;
    state.counters["gap_ms"] = gap * 1e3;
    state.counters["frame_ms"] = longest_frame * 1e3;
    state.counters["quiet_frame_ms"] = quiet_frame * 1e3;
    state.counters["base_mib"] = base;
    state.counters["peak_mib"] = peak - base;
    state.counters["after_mib"] = after - base;
    state.counters["connected"] = connected ? 1.0 : 0.0;
  }
}
BENCHMARK(BM_GuestBurst)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

// A hostile host's endless follow-up: after a full Welcome, distinct cells in its map order
// as fast as the guest takes them, one column each (0) or in built-up columns (1).
// left_s is how long until the guest left, peak_mib the most resident memory above its
// level after the Welcome, frame_ms the longest frame, left_mib the memory a second after
// leaving above that level, edits the most the guest's edit map held, frame_cpu_ms the
// longest frame's time on the main thread's CPU (a loaded machine's waits for a core left out).
void BM_GuestEndlessFollowUp(benchmark::State& state) {
  GuestBench& b = bench();
  if (!b.gpu || !b.join(true)) {
    state.SkipWithError("no GPU window, or the join failed");
    return;
  }
  TestHost& host = *b.host;
  const bool dense = state.range(0) == 1;
  for (auto _ : state) {
    const double base = app_bench::resident_mib();
    std::thread writer([&] {
      for (int64_t n = 0;; ++n) {
        const auto i = static_cast<int32_t>(n % (int64_t{1} << 30));
        const Msg::SetBlock edit = dense ? Msg::SetBlock{16 * (100 + i / 65536) + i / 4096 % 16, i / 16 % 256, i % 16, 1}
                                         : Msg::SetBlock{16 * (100 + i), 20, 5, 1};
        if (Msg{edit}.write_to(*host.stream)) break;
      }
    });
    double longest_frame = 0.0, peak = base;
    const Clock::time_point start = Clock::now();
    const UntilLeft until_left = run_until_left(b, longest_frame, peak);
    const size_t most_edits = until_left.most_edits;
    const double longest_cpu = until_left.longest_cpu;
    const double left = std::chrono::duration<double>(Clock::now() - start).count();
    host.close();
    writer.join();
    double unused = 0.0;
    run_frames(b, 1.0, unused, unused);
    state.counters["left_s"] = b.app->guest ? -1.0 : left;
    state.counters["peak_mib"] = peak - base;
    state.counters["frame_ms"] = longest_frame * 1e3;
    state.counters["base_mib"] = base;
    state.counters["left_mib"] = app_bench::resident_mib() - base;
    state.counters["edits"] = static_cast<double>(most_edits);
    state.counters["frame_cpu_ms"] = longest_cpu * 1e3;
  }
}
BENCHMARK(BM_GuestEndlessFollowUp)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GuestLinkEnd(benchmark::State& state) {
  GuestBench& b = bench();
  if (!b.gpu || !b.join()) {
    state.SkipWithError("no GPU window, or the join failed");
    return;
  }
  for (auto _ : state) {
    double longest_frame = 0.0, peak = 0.0;
    run_frames(b, 2.0, longest_frame, peak);
    const double base = app_bench::resident_mib();
    b.host->close();
    run_until_left(b, longest_frame, peak);
    run_frames(b, 1.0, longest_frame, peak);
    const double left = app_bench::resident_mib();
    state.counters["left_world"] = b.app->guest ? 0.0 : 1.0;
    state.counters["left_mib"] = left - base;
    state.counters["left_vs_first_mib"] = left - b.first_base_mib;
  }
}
BENCHMARK(BM_GuestLinkEnd)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
