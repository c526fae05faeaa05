// A world frame at 1280 x 720 on a window of SDL's offscreen driver: a new world of a
// fixed seed at view distance 8, flown through along +x at sprint speed for 600 frames of
// a stepped 1/60 s clock, once the area around the start has streamed in.
//
// BM_WorldFrame: the main thread's CPU time of one frame up to its pass (the timers,
// simulation, attack and use, streaming, camera, uniforms, meshes, the HUD and their
// uploads) and the goal messages after it. The pass is counted apart (pass_ms): with a
// software driver (Mesa's llvmpipe) the picture is rasterised on the main thread during
// submit and present, which is the GPU's work, not the game's. remesh_ms is the wall time
// of the streamer's meshing step of that frame on its own clock (what its 5 ms budget is
// held against), meshed the columns it meshed, over_budget 1 when that step ended past
// 5 ms (the share in the mean: the step starts no column that the recent ones say would
// end past the budget, but its first one always runs), column_ms and intake_ms the
// slowest of the last 16 columns meshed and taken in, what that judgement goes by. One frame per repetition, so the median, the 99th percentile and the maximum
// are over single frames.
//
// BM_WorldResidentMemory: VmRSS with the App's window and GPU context up and nothing
// streamed (baseline_mib: the GL driver, the atlas, the sound bank, the renderers), then
// once the same world has settled at view distance 12 (settled_mib); world_mib is their
// difference, with what the columns' blocks and light (columns_mib) and the meshes'
// vertex and index bytes (mesh_mib) take of it. Run it alone
// (--benchmark_filter=WorldResidentMemory) for a baseline that holds no other
// benchmark's App.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "app_bench.hpp"
#include "voxel/chunk.hpp"
#include "voxel/mesher.hpp"

namespace {

using app_bench::percentile;
using app_bench::thread_cpu_seconds;

constexpr uint64_t WORLD_SEED = 20261216;
constexpr float CRUISE_HEIGHT = 40.0f;  // above the start's ground: clear of hills on the way
constexpr int FLIGHT_FRAMES = 600;

game::config::Settings with_view_distance(int32_t view_distance) {
  game::config::Settings settings;
  settings.view_distance = view_distance;
  return settings;
}

// An App in the world of WORLD_SEED, streamed in around the player at the given view
// distance. Flying keeps the player where it is until the input says otherwise.
struct WorldBench {
  app_bench::BenchPlatform platform;
  std::unique_ptr<app::App> app;
  bool gpu = false;
  bool ready = false;
  double baseline_mib = 0.0;  // with the window and the GPU context, before any streaming

  WorldBench(const char* folder, int32_t view_distance) {
    app_bench::isolate(folder);
    platform.stepped_clock = std::chrono::seconds(1);
    app = std::make_unique<app::App>(platform, with_view_distance(view_distance),
                                     std::vector<game::config::WorldEntry>{{WORLD_SEED, 0, false}});
    app::Loop loop;
    app->resumed(loop);
    if (!app->gfx) return;
    gpu = true;
    baseline_mib = app_bench::resident_mib();
    app->start_world(0);
    app->player.flying = true;
    app->player.position[1] += CRUISE_HEIGHT;
    app->player.yaw = 0.0f;  // along +x
    app->player.pitch = 0.0f;
    ready = app_bench::stream_in(*app, platform, 6000);
  }
};

WorldBench& flight() {
  static WorldBench b("quarvelle_world_bench", 8);
  static const bool cleared_for_take_off = [] {
    b.app->input.forward = true;
    b.app->input.sprint = true;
    return true;
  }();
  (void)cleared_for_take_off;
  return b;
}

void BM_WorldFrame(benchmark::State& state) {
  WorldBench& b = flight();
  if (!b.ready) {
    state.SkipWithError(b.gpu ? "the world did not stream in" : "no GPU window");
    return;
  }
  app::App& a = *b.app;
  for (auto _ : state) {
    const float x = a.player.position[0];
    *b.platform.stepped_clock += std::chrono::nanoseconds(1'000'000'000 / 60);
    // App::redraw's world branch, with the pass timed apart.
    const double start = thread_cpu_seconds();
    a.listener.tick(a.own_port);
    std::vector<game::modes::ModeMessage> messages;
    const std::optional<app::WorldDraw> draw = a.world_scene(messages);
    const double scene_end = thread_cpu_seconds();
    if (draw) a.world_pass(*draw);
    const double pass_end = thread_cpu_seconds();
    if (draw) a.handle_mode_msgs(messages);
    const double end = thread_cpu_seconds();
    state.SetIterationTime((scene_end - start) + (end - pass_end));
    state.counters["pass_ms"] = (pass_end - scene_end) * 1e3;
    state.counters["remesh_ms"] = std::chrono::duration<double, std::milli>(a.streamer.mesh_time).count();
    state.counters["meshed"] = a.streamer.meshed;
    state.counters["column_ms"] = std::chrono::duration<double, std::milli>(a.streamer.mesh_cost.slowest()).count();
    state.counters["intake_ms"] = std::chrono::duration<double, std::milli>(a.streamer.intake_cost.slowest()).count();
    state.counters["over_budget"] = a.streamer.mesh_time > std::chrono::milliseconds(5) ? 1.0 : 0.0;
    if (!draw || a.player.position[0] - x < 0.3f) state.SkipWithError("the flight stopped");
  }
}

void BM_WorldResidentMemory(benchmark::State& state) {
  for (auto _ : state) {
    WorldBench b("quarvelle_memory_bench", 12);
    if (!b.ready) {
      state.SkipWithError(b.gpu ? "the world did not stream in" : "no GPU window");
      return;
    }
    const double settled = app_bench::resident_mib();
    state.counters["baseline_mib"] = b.baseline_mib;
    state.counters["settled_mib"] = settled;
    state.counters["world_mib"] = settled - b.baseline_mib;
    state.counters["columns"] = static_cast<double>(b.app->world.chunks.size());
    state.counters["meshes"] = static_cast<double>(b.app->chunk_renderer->meshes.size());
    // What the world holds: the loaded columns' blocks and light, and the meshes' vertex and
    // index bytes (every face is 4 vertices and 6 indices), which a software GL driver
    // keeps in the process.
    double indices = 0.0;
    for (const auto& [pos, column] : b.app->chunk_renderer->meshes) {
      for (const auto* list : {&column.opaque, &column.cutout, &column.water}) {
        if (*list) indices += (*list)->index_count;
      }
    }
    state.counters["columns_mib"] =
        static_cast<double>(b.app->world.chunks.size()) * 2.0 * voxel::chunk::CELL_COUNT / 1048576.0;
    state.counters["mesh_mib"] =
        indices * (sizeof(uint32_t) + sizeof(voxel::mesher::ChunkVertex) * 4.0 / 6.0) / 1048576.0;
  }
}

double maximum(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }

}  // namespace

BENCHMARK(BM_WorldFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(FLIGHT_FRAMES)
    ->ComputeStatistics("p99", [](const std::vector<double>& v) { return percentile(v, 0.99); })
    ->ComputeStatistics("max", maximum)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_WorldResidentMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
