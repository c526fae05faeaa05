// The main thread's CPU time of one title frame at 1280 x 720 on a window of SDL's
// offscreen driver, after the title world has streamed in: the scene steps alone
// (streaming, cameras, uniforms, models, the title screen's quads and their uploads), and
// the whole frame with its pass recorded, submitted and presented. Thread CPU time leaves
// out the wait for the GPU at presentation; pacing is switched off. One frame per
// repetition, so the median and the 99th percentile are over single frames.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "gfx/mod.hpp"
#include "gfx/window_context.hpp"
#include "main/app.hpp"

namespace {

namespace platform = app::platform;

struct BenchPlatform final : platform::Platform {
  bool video_up = false;
  ~BenchPlatform() override {
    if (video_up) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  std::optional<platform::Window> create_window(const char*, int width, int height) override {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::nullopt;
    video_up = true;
    gfx::window_context::set_attributes();
    SDL_Window* w = SDL_CreateWindow("Quarvelle", 0, 0, width, height, SDL_WINDOW_OPENGL);
    if (!w) return std::nullopt;
    return platform::Window(w, SDL_DestroyWindow);
  }
  std::optional<gfx::Gfx> create_gfx(const platform::Window& w) override { return gfx::Gfx::create(w); }
  bool set_relative_mouse(bool) override { return true; }
  bool set_window_grab(const platform::Window&, bool) override { return true; }
  void show_cursor(bool) override {}
  void set_fullscreen(const platform::Window&, bool) override {}
  std::pair<uint32_t, uint32_t> surface_size(const platform::Window&) override { return {1280, 720}; }
  int refresh_rate(const platform::Window&) override { return 60; }
  void set_text_input(bool) override {}
  std::chrono::nanoseconds now() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
  }
  void sleep_for(std::chrono::nanoseconds) override {}  // measure the frame, not the pacing
  std::optional<platform::Event> next_event(bool) override { return std::nullopt; }
};

double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// One App for both benchmarks, its title world streamed in with the default view distance.
struct TitleBench {
  BenchPlatform platform;
  std::unique_ptr<app::App> app;
  bool ready = false;

  TitleBench() {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quarvelle_title_bench";
    std::filesystem::create_directories(dir);
    setenv("APPDATA", dir.c_str(), 1);
    app = std::make_unique<app::App>(platform, game::config::Settings{}, std::vector<game::config::WorldEntry>{});
    app::Loop loop;
    app->resumed(loop);
    if (!app->gfx) return;
    // Streamed in once nothing is pending and the meshed columns stopped changing for a
    // second of frames (the outer ring waits for neighbours that are never requested).
    size_t meshed = 0;
    int steady = 0;
    for (int frame = 0; frame < 3000 && steady < 60; ++frame) {
      app->redraw();
      const size_t now = app->chunk_renderer->meshes.size();
      steady = now == meshed && app->streamer.pending.empty() ? steady + 1 : 0;
      meshed = now;
    }
    ready = steady >= 60;
  }
};

TitleBench& bench_app() {
  static TitleBench b;
  return b;
}

double percentile(const std::vector<double>& v, double q) {
  std::vector<double> s = v;
  std::sort(s.begin(), s.end());
  return s[std::min(s.size() - 1, static_cast<size_t>(q * static_cast<double>(s.size())))];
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
