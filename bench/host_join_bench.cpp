// The host's frames while a guest joins a big world: a Host on loopback, its world holding
// N edits far from spawn, its frame played here at 60 Hz as the game makes it (its pose, a
// busy game's creature snapshot and 1,024 thrown items to every guest, then its tick), with
// one guest joined before, hearing it. A second guest then joins and takes the greeting as
// fast as it can read and decode it (a reader of frames, not the game: the guest's own
// pace is the guest benchmark's).
//
// BM_HostJoin/<edits>: frame_ms is the host's longest frame (its work, not its sleep) from
// the click until the guest holds every edit, quiet_frame_ms the longest of as many frames
// without a join, welcome_frame_ms the frame that made the Welcome, join_s the time from the click to the last edit read, pose_gap_ms the
// longest time the guest joined before went without a pose of the host's meanwhile, and
// newcomer_pose_gap_ms the longest time the joining guest went without one, from its
// Welcome until the first pose after its last edit: what it saw of the others standing still.
//   build/plain/qv_benchmarks --benchmark_filter=HostJoin
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "net/guest.hpp"
#include "net/host.hpp"
#include "net/reader.hpp"
#include "voxel/world.hpp"

namespace {

using namespace std::chrono_literals;
using net::protocol::Msg;
using Clock = std::chrono::steady_clock;

constexpr auto FRAME = std::chrono::microseconds(16'667);

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Dug stone far from spawn, in columns of 31 layers as a long-played world's mines leave it.
voxel::world::EditMap far_edits(int64_t count) {
  voxel::world::EditMap edits;
  for (int64_t i = 0; i < count; ++i) {
    const auto n = static_cast<int32_t>(i);
    edits.set(20'000 + n % 256, 1 + n / 65'536 % 200, 20'000 + n / 256 % 256, static_cast<uint8_t>(i % 7 == 0 ? 1 : 0));
  }
  return edits;
}

struct HostFrames {
  net::session::Host host;
  voxel::world::EditMap edits;
  Msg herd{Msg::Entities{100.0f, {}, {}}};
  Msg heap{Msg::Drops{}};
  int frames = 0;
  bool greeted = false;  // the last frame's tick welcomed a guest

  // One frame; returns the time its work took, and sleeps out the rest of it.
  Clock::duration frame() {
    const Clock::time_point start = Clock::now();
    ++frames;
    host.broadcast(Msg{Msg::PlayerState{0, 0x123, static_cast<float>(frames), 70, 0, 0, 0, 0}});
    host.broadcast(herd);
    host.broadcast(heap);
    greeted = false;
    for (const net::session::HostEvent& e : host.tick(42, false, 100.0f, edits)) {
      greeted = greeted || std::holds_alternative<net::session::HostEvent::Joined>(e.kind);
    }
    const Clock::duration took = Clock::now() - start;
    std::this_thread::sleep_until(start + FRAME);
    return took;
  }
};

void BM_HostJoin(benchmark::State& state) {
  net::session::HostOptions options;
  options.announce = false;
  auto opened = net::session::Host::open(0, false, options);
  if (!opened) {
    state.SkipWithError("no host on loopback");
    return;
  }
  HostFrames host{std::move(*opened), far_edits(state.range(0))};
  auto& herd = std::get<Msg::Entities>(host.herd.kind);
  herd.animals.resize(net::protocol::MAX_ENTITIES);
  herd.monsters.resize(net::protocol::MAX_ENTITIES);
  std::get<Msg::Drops>(host.heap.kind).drops.resize(1024);
  const uint16_t port = host.host.port();
  const auto address = net::socket::Address::loopback_v4(port);

  // The guest joined before: it joins an empty world, then the host's grows.
  voxel::world::EditMap big = std::move(host.edits);
  host.edits = {};
  auto joining = std::async(std::launch::async, [&] { return net::session::Guest2Host::connect(address, 1); });
  while (joining.wait_for(1ms) != std::future_status::ready) host.frame();
  auto first = joining.get();
  if (!std::holds_alternative<net::session::Joined>(first)) {
    state.SkipWithError("the first guest did not join");
    return;
  }
  auto& watcher = std::get<net::session::Joined>(first).link;
  host.edits = std::move(big);
  Clock::time_point last_pose = Clock::now();
  double pose_gap = 0;
  auto hear = [&] {
    const float before = watcher.players.contains(0) ? watcher.players.at(0).x : -1;
    (void)watcher.tick();
    if (watcher.players.contains(0) && watcher.players.at(0).x != before) {
      const Clock::time_point now = Clock::now();
      pose_gap = std::max(pose_gap, seconds(now - last_pose));
      last_pose = now;
    }
  };

  for (auto _ : state) {
    // As many frames without a join as the join will take, at least two seconds' worth.
    Clock::duration quiet{};
    for (int i = 0; i < 120; ++i) {
      quiet = std::max(quiet, host.frame());
      hear();
    }
    pose_gap = 0;
    last_pose = Clock::now();

    const size_t expected = host.edits.size();
    std::atomic<bool> done{false};
    double newcomer_gap = 0;
    Clock::time_point click = Clock::now(), got_all{};
    std::thread guest([&] {
      auto stream = net::socket::TcpStream::connect(address, 3000ms);
      if (!stream || Msg{Msg::Hello{}}.write_to(*stream)) {
        done = true;
        return;
      }
      net::session::ReadAhead ahead(*stream);
      size_t held = 0;
      std::optional<Clock::time_point> last_seen;  // the Welcome, then each pose of the host's
      auto read = [&] {
        net::protocol::ReadResult got = Msg::read_from(ahead);
        const auto* msg = std::get_if<Msg>(&got);
        if (msg == nullptr) return false;
        if (const auto* welcome = std::get_if<Msg::Welcome>(&msg->kind)) {
          held += welcome->edits.size();
          last_seen = Clock::now();
        }
        if (std::holds_alternative<Msg::SetBlock>(msg->kind)) ++held;
        if (const auto* pose = std::get_if<Msg::PlayerState>(&msg->kind); pose && pose->id == 0 && last_seen) {
          const Clock::time_point now = Clock::now();
          newcomer_gap = std::max(newcomer_gap, seconds(now - *last_seen));
          last_seen = now;
        }
        return true;
      };
      while (held < expected && read()) {
      }
      got_all = Clock::now();
      // The first pose after the world closes the newcomer's gap.
      if (held >= expected && last_seen) {
        for (const Clock::time_point edge = *last_seen; *last_seen == edge && read();) {
        }
      }
      done = true;
      stream->shutdown();
    });
    Clock::duration joining_frame{}, greeting_frame{};
    int join_frames = 0;
    while (!done) {
      const Clock::duration took = host.frame();
      joining_frame = std::max(joining_frame, took);
      if (host.greeted) greeting_frame = took;
      hear();
      ++join_frames;
    }
    guest.join();
    for (int i = 0; i < std::max(120 - join_frames, 30); ++i) {
      quiet = std::max(quiet, host.frame());
      hear();
    }
    state.counters["frame_ms"] = seconds(joining_frame) * 1000;
    state.counters["welcome_frame_ms"] = seconds(greeting_frame) * 1000;
    state.counters["quiet_frame_ms"] = seconds(quiet) * 1000;
    state.counters["join_s"] = got_all == Clock::time_point{} ? -1 : seconds(got_all - click);
    state.counters["pose_gap_ms"] = pose_gap * 1000;
    state.counters["newcomer_pose_gap_ms"] = newcomer_gap * 1000;
    state.counters["join_frames"] = join_frames;
    state.counters["still_joined"] = watcher.connected ? 1 : 0;
  }
}
BENCHMARK(BM_HostJoin)->Arg(100'000)->Arg(680'658)->Arg(2'000'000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
