// The main thread's CPU time of one title frame at 1280 x 720 on a window of SDL's
// offscreen driver, after the title world has streamed in: the scene steps alone
// (streaming, cameras, uniforms, models, the title screen's quads and their uploads), and
// the whole frame with its pass recorded, submitted and presented. Thread CPU time leaves
// out the wait for the GPU at presentation; pacing is switched off. One frame per
// repetition, so the median and the 99th percentile are over single frames.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "app_bench.hpp"

namespace {

using app_bench::percentile;
using app_bench::thread_cpu_seconds;

// One App for both benchmarks, its title world streamed in with the default view distance.
struct TitleBench {
  app_bench::BenchPlatform platform;
  std::unique_ptr<app::App> app;
  bool ready = false;

  TitleBench() {
    app_bench::isolate("quarvelle_title_bench");
    app = std::make_unique<app::App>(platform, game::config::Settings{}, std::vector<game::config::WorldEntry>{});
    app::Loop loop;
    app->resumed(loop);
    if (!app->gfx) return;
    ready = app_bench::stream_in(*app, platform, 3000);
  }
};

TitleBench& bench_app() {
  static TitleBench b;
  return b;
}

void BM_TitleFrameScene(benchmark::State& state) {
  TitleBench& b = bench_app();
  if (!b.ready) {
    state.SkipWithError("no GPU window, or the title world did not stream in");
    return;
  }
  for (auto _ : state) {
    const double start = thread_cpu_seconds();
    std::optional<app::TitleDraw> draw = b.app->title_scene();
    state.SetIterationTime(thread_cpu_seconds() - start);
    if (draw) b.app->title_pass(*draw);
  }
}

void BM_TitleFrameWhole(benchmark::State& state) {
  TitleBench& b = bench_app();
  if (!b.ready) {
    state.SkipWithError("no GPU window, or the title world did not stream in");
    return;
  }
  for (auto _ : state) {
    const double start = thread_cpu_seconds();
    b.app->redraw();
    state.SetIterationTime(thread_cpu_seconds() - start);
  }
}

}  // namespace

BENCHMARK(BM_TitleFrameScene)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(300)
    ->ComputeStatistics("p99", [](const std::vector<double>& v) { return percentile(v, 0.99); })
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TitleFrameWhole)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(300)
    ->ComputeStatistics("p99", [](const std::vector<double>& v) { return percentile(v, 0.99); })
    ->ReportAggregatesOnly(true);
