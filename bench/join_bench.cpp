// A guest joining a long-played world: the App clicks a host's game (as the LAN tile does)
// and enters it over loopback, the host a process of its own (so its memory is not the
// guest's) running the game's Host once a frame with its player's pose. The host's world
// holds N edits: stone far off in the -x (first in the host's order, so in the Welcome),
// and a pit dug out around the spawn (up to 300,000 cells; last, so in the follow-up, after
// the guest has loaded the columns it lies in, which the guest then relights).
//
// BM_Join/<N>/<layout>/<host>: layout 0 the far stone alone, 1 with the pit, 2 torches
// spread one a column instead; host 0 is the game's Host, 1 a host written from the protocol that
// greets as an honest one must (the Welcome, then every further edit as a SetBlock in its
// map's order, written from a thread of its own as fast as the guest takes them, and its
// player's pose once the greeting is out). join_s is the time from the click until the guest holds every cell
// (its edit map equal to the host's, every touched column relit), main_cpu_s the guest's
// main thread's CPU time meanwhile, frame_ms the guest's
// longest frame meanwhile (frame_cpu_ms: its time on the main thread's CPU, which a
// loaded machine's waits for a core leave out), host_frame_ms the host's longest frame from the click to the end,
// base_mib the guest's resident memory before the click, peak_mib the most above it during
// the join, edits_mib what the guest's edit map holds (its records as stored), connected 1
// when the guest is still joined two seconds after, equal 1 when its cells are the host's.
//   build/plain/qv_benchmarks --benchmark_filter=BM_Join
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <span>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "app_bench.hpp"
#include "game/player.hpp"
#include "net/discovery.hpp"
#include "net/host.hpp"
#include "net/protocol.hpp"

namespace {

using namespace std::chrono_literals;
using net::protocol::Msg;
using Clock = std::chrono::steady_clock;

constexpr uint64_t WORLD_SEED = 20261217;
constexpr size_t PIT_CELLS = 300'000;

// The host's edits; the pit's cells are air under the spawn, the far ones stone (layouts 0
// and 1), or torches far off, one a column over 1,000 columns along x and as many along z
// as there are edits (layout 2).
voxel::world::EditMap host_world(size_t count, int64_t layout) {
  voxel::world::EditMap edits;
  if (layout == 2) {
    for (size_t i = 0; i < count; ++i) {
      const auto n = static_cast<int32_t>(i);
      edits.set(-1'000'000 + n % 1000 * 16 + 8, 64, n / 1000 * 16 + 8, voxel::block::TORCH);
    }
    return edits;
  }
  const size_t dug = layout == 1 ? std::min(count, PIT_CELLS) : 0;
  const auto start = game::player::Player::at_start(WORLD_SEED).position;
  const int32_t sx = static_cast<int32_t>(start[0]), sy = static_cast<int32_t>(start[1]);
  const int32_t sz = static_cast<int32_t>(start[2]);
  for (size_t i = 0; i < dug; ++i) {
    const int32_t x = sx - 50 + static_cast<int32_t>(i % 100), z = sz - 50 + static_cast<int32_t>(i / 100 % 100);
    edits.set(x, std::max(1, sy - 1 - static_cast<int32_t>(i / 10'000)), z, 0);
  }
  for (size_t i = 0; edits.size() < count; ++i) {
    edits.set(-1'000'000 + static_cast<int32_t>(i % 512), 5 + static_cast<int32_t>(i / (512 * 512)),
              static_cast<int32_t>(i / 512 % 512), 3);
  }
  return edits;
}

uint64_t checksum(const std::vector<voxel::world::WorldEdit>& list) {
  uint64_t h = 0xCBF29CE484222325ULL;
  for (const voxel::world::WorldEdit& e : list) {
    for (uint64_t v : {uint64_t(uint32_t(e.x)), uint64_t(uint32_t(e.y)), uint64_t(uint32_t(e.z)), uint64_t(e.block)}) {
      h = (h ^ v) * 0x100000001B3ULL;
    }
  }
  return h;
}

// The host in a child process: it reports its port and the world's checksum, runs 60
// frames a second until told to stop, then reports its longest frame since the first
// guest arrived.
struct HostProcess {
  pid_t pid = -1;
  int from_host = -1, to_host = -1;
  uint16_t port = 0;
  uint64_t sum = 0;

  bool start(size_t count, int64_t layout, bool scripted) {
    int up[2], down[2];
    if (pipe(up) != 0 || pipe(down) != 0) return false;
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      close(up[0]);
      close(down[1]);
      if (scripted) {
        run_scripted(up[1], down[0], count, layout);
      } else {
        run(up[1], down[0], count, layout);
      }
      _exit(0);
    }
    close(up[1]);
    close(down[0]);
    from_host = up[0];
    to_host = down[1];
    struct {
      uint16_t port;
      uint64_t sum;
    } hello{};
    if (read(from_host, &hello, sizeof hello) != static_cast<ssize_t>(sizeof hello)) return false;
    port = hello.port;
    sum = hello.sum;
    return port != 0;
  }
  // Stops the host; its longest frame in seconds.
  double stop() {
    const char bye = 0;
    double longest = -1.0;
    if (write(to_host, &bye, 1) == 1 && read(from_host, &longest, sizeof longest) != sizeof longest) longest = -1.0;
    close(to_host);
    close(from_host);
    waitpid(pid, nullptr, 0);
    return longest;
  }

  static void run_scripted(int up, int down, size_t count, int64_t layout);
  static void run(int up, int down, size_t count, int64_t layout) {
    const voxel::world::EditMap edits = host_world(count, layout);
    net::session::HostOptions options;
    options.announce = false;
    std::optional<net::session::Host> host = net::session::Host::open(0, false, options);
    struct {
      uint16_t port;
      uint64_t sum;
    } hello{host ? host->port() : uint16_t{0}, checksum(edits.list())};
    if (write(up, &hello, sizeof hello) != static_cast<ssize_t>(sizeof hello) || !host) return;
    const auto start = game::player::Player::at_start(WORLD_SEED).position;
    double longest = 0.0;
    bool greeted = false;
    for (;;) {
      pollfd told{down, POLLIN, 0};
      if (poll(&told, 1, 0) > 0) break;
      const Clock::time_point frame = Clock::now();
      (void)host->tick(WORLD_SEED, false, 100.0f, edits);
      host->broadcast(Msg{Msg::PlayerState{0, 0, start[0], start[1], start[2], 0, 0, 0}});
      const double took = std::chrono::duration<double>(Clock::now() - frame).count();
      greeted = greeted || !host->remote_players().empty() || host->pending_count() > 0;
      if (greeted) longest = std::max(longest, took);
      std::this_thread::sleep_until(frame + 16ms);
    }
    (void)!write(up, &longest, sizeof longest);
  }
};

void put_frame(std::vector<uint8_t>& out, const Msg& msg) {
  const std::vector<uint8_t> body = msg.encode();
  const uint32_t n = static_cast<uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
  out.insert(out.end(), body.begin(), body.end());
}
bool write_all(net::socket::Stream& stream, const std::vector<uint8_t>& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const net::socket::IoResult put = stream.write_some(std::span<const uint8_t>(bytes).subspan(done));
    if (put.error != 0 || put.bytes == 0) return false;
    done += put.bytes;
  }
  return true;
}

// The protocol-written host: one guest, greeted from a writer thread, then its pose 60
// times a second; its frame is only the pose.
void HostProcess::run_scripted(int up, int down, size_t count, int64_t layout) {
  const std::vector<voxel::world::WorldEdit> list = host_world(count, layout).list();
  std::optional<net::socket::TcpListener> listener = net::socket::TcpListener::bind(net::socket::Address::loopback_v4(0));
  struct {
    uint16_t port;
    uint64_t sum;
  } hello{listener ? listener->local_address()->port : uint16_t{0}, checksum(list)};
  if (write(up, &hello, sizeof hello) != static_cast<ssize_t>(sizeof hello) || !listener) return;
  std::optional<net::socket::TcpStream> stream = listener->accept();
  if (!stream) return;
  stream->set_blocking(true);
  (void)Msg::read_from(*stream);
  std::atomic<bool> greeted{false};
  std::thread writer([&] {
    const size_t in_welcome = std::min(list.size(), net::protocol::MAX_WELCOME_EDITS);
    std::vector<uint8_t> out;
    put_frame(out, Msg{Msg::Welcome{1, WORLD_SEED, false, 100.0f, {list.begin(), list.begin() + in_welcome}}});
    for (size_t i = in_welcome; i < list.size(); ++i) {
      put_frame(out, Msg{Msg::SetBlock{list[i].x, list[i].y, list[i].z, list[i].block}});
      if (out.size() >= 64 * 1024) {
        if (!write_all(*stream, out)) return;
        out.clear();
      }
    }
    (void)write_all(*stream, out);
    greeted = true;
  });
  const auto start = game::player::Player::at_start(WORLD_SEED).position;
  for (;;) {
    pollfd told{down, POLLIN, 0};
    if (poll(&told, 1, 0) > 0) break;
    const Clock::time_point frame = Clock::now();
    if (greeted) {
      std::vector<uint8_t> pose;
      put_frame(pose, Msg{Msg::PlayerState{0, 0, start[0], start[1], start[2], 0, 0, 0}});
      (void)write_all(*stream, pose);
    }
    std::this_thread::sleep_until(frame + 16ms);
  }
  stream->shutdown();
  writer.join();
  const double longest = 0.0;
  (void)!write(up, &longest, sizeof longest);
}

struct JoinBench {
  app_bench::BenchPlatform platform;
  std::unique_ptr<app::App> app;
  bool gpu = false;

  JoinBench() {
    app_bench::isolate("quarvelle_join_bench");
    app = std::make_unique<app::App>(platform, game::config::Settings{}, std::vector<game::config::WorldEntry>{});
    app::Loop loop;
    app->resumed(loop);
    gpu = app->gfx.has_value();
  }
};

JoinBench& bench() {
  static JoinBench b;
  return b;
}

void BM_Join(benchmark::State& state) {
  JoinBench& b = bench();
  if (!b.gpu) {
    state.SkipWithError("no GPU window");
    return;
  }
  const size_t count = static_cast<size_t>(state.range(0));
  const int64_t layout = state.range(1);
  const bool scripted = state.range(2) != 0;
  for (auto _ : state) {
    HostProcess host;
    if (!host.start(count, layout, scripted)) {
      state.SkipWithError("the host did not start");
      return;
    }
    app::App& a = *b.app;
    for (int i = 0; i < 30; ++i) a.redraw();  // the title settles
    const double base = app_bench::resident_mib();
    double peak = base, longest = 0.0, longest_cpu = 0.0, main_cpu = 0.0;
    net::discovery::FoundGame game;
    game.from = net::socket::Address::loopback_v4(0);
    game.port = host.port;
    game.version = net::protocol::PROTOCOL_VERSION;
    const Clock::time_point click = Clock::now();
    a.join_game(game);
    auto whole = [&] {
      // Poses and snapshots keep arriving behind the world: only its own edits are counted.
      return a.in_world && a.guest && a.edits.size() == count && a.relight_due.empty();
    };
    while (!whole() && Clock::now() - click < 120s) {
      const Clock::time_point frame = Clock::now();
      const double cpu = app_bench::thread_cpu_seconds();
      const bool was_in = a.in_world;
      const size_t edits_before = a.edits.size(), relight_before = a.relight_due.size();
      a.redraw();
      const double took = std::chrono::duration<double>(Clock::now() - frame).count();
      const double took_cpu = app_bench::thread_cpu_seconds() - cpu;
      longest = std::max(longest, took);
      longest_cpu = std::max(longest_cpu, took_cpu);
      main_cpu += took_cpu;
      peak = std::max(peak, app_bench::resident_mib());
      if (took > 0.25 && std::getenv("QV_JOIN_TRACE")) {
        std::fprintf(stderr, "frame %.0f ms (cpu %.0f): %s, edits %zu -> %zu, relight %zu -> %zu, meshes %zu\n",
                     took * 1e3, took_cpu * 1e3, was_in ? "in world" : (a.in_world ? "entered" : "title"),
                     edits_before, a.edits.size(), relight_before, a.relight_due.size(),
                     a.chunk_renderer ? a.chunk_renderer->meshes.size() : 0);
      }
      if (!a.in_world && !a.joining) break;  // the join failed
    }
    const double joined = std::chrono::duration<double>(Clock::now() - click).count();
    if (std::getenv("QV_JOIN_TRACE")) {
      std::fprintf(stderr, "in_world %d guest %d edits %zu of %zu relight %zu waiting %zu following %d\n", a.in_world,
                   a.guest.has_value(), a.edits.size(), count, a.relight_due.size(), a.guest ? a.guest->waiting() : 0,
                   a.guest ? a.guest->following() : 0);
    }
    const bool got_all = whole();
    const double edits_mib = static_cast<double>(a.edits.size() * (sizeof(voxel::world::Cell) + 1)) / (1 << 20);
    for (const Clock::time_point end = Clock::now() + 2s; Clock::now() < end;) {
      const Clock::time_point frame = Clock::now();
      const double cpu = app_bench::thread_cpu_seconds();
      a.redraw();
      longest = std::max(longest, std::chrono::duration<double>(Clock::now() - frame).count());
      longest_cpu = std::max(longest_cpu, app_bench::thread_cpu_seconds() - cpu);
      peak = std::max(peak, app_bench::resident_mib());
    }
    const bool connected = a.in_world && a.guest && a.guest->connected;
    const bool equal = got_all && checksum(a.edits.list()) == host.sum;
    if (a.in_world) a.leave_world();
    // The next join's first frame would let go of this world's edits: not its own cost.
    a.edits.clear();
    const double host_longest = host.stop();
    state.counters["join_s"] = got_all ? joined : -1.0;
    state.counters["frame_ms"] = longest * 1e3;
    state.counters["frame_cpu_ms"] = longest_cpu * 1e3;
    state.counters["main_cpu_s"] = main_cpu;
    if (!scripted) state.counters["host_frame_ms"] = host_longest * 1e3;
    state.counters["base_mib"] = base;
    state.counters["peak_mib"] = peak - base;
    state.counters["edits_mib"] = edits_mib;
    state.counters["connected"] = connected ? 1.0 : 0.0;
    state.counters["equal"] = equal ? 1.0 : 0.0;
  }
}
BENCHMARK(BM_Join)
    ->ArgsProduct({{100'000, 680'658, 2'000'000}, {0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
