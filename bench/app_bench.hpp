// The harness of the benchmarks that run the whole App: a platform whose window is an
// OpenGL window on SDL's offscreen driver (a headless GPU; with Mesa, llvmpipe), a clock
// that is real or stepped by the benchmark, no pacing, no events; the main thread's CPU
// time; the process's resident memory; and streaming until the world around the viewer
// stops changing.
#pragma once
#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gfx/mod.hpp"
#include "gfx/window_context.hpp"
#include "main/app.hpp"

namespace app_bench {

namespace platform = app::platform;

struct BenchPlatform : platform::Platform {
  bool video_up = false;
  // When set, time stands still between frames: the benchmark steps it (see step_frame).
  std::optional<std::chrono::nanoseconds> stepped_clock;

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
    if (stepped_clock) return *stepped_clock;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
  }
  void sleep_for(std::chrono::nanoseconds) override {}  // measure the frame, not the pacing
  std::optional<platform::Event> next_event(bool) override { return std::nullopt; }
};

// Silence, and a data folder of the benchmark's own that starts empty, so no saved world
// or settings of an earlier run change what is measured. Call before making the App.
inline void isolate(const char* name) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / name;
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  std::filesystem::create_directories(dir);
  setenv("APPDATA", dir.c_str(), 1);
}

inline double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// VmRSS of this process in MiB, 0 when /proc cannot tell.
inline double resident_mib() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0.0;
  char line[256];
  double kib = 0.0;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "VmRSS:", 6) == 0) {
      kib = std::strtod(line + 6, nullptr);
      break;
    }
  }
  std::fclose(f);
  return kib / 1024.0;
}

inline double percentile(const std::vector<double>& v, double q) {
  if (v.empty()) return 0.0;
  std::vector<double> s = v;
  std::sort(s.begin(), s.end());
  return s[std::min(s.size() - 1, static_cast<size_t>(q * static_cast<double>(s.size())))];
}

// One frame; a stepped clock first moves on by a sixtieth of a second.
inline void step_frame(app::App& app, BenchPlatform& platform) {
  if (platform.stepped_clock) *platform.stepped_clock += std::chrono::nanoseconds(1'000'000'000 / 60);
  app.redraw();
}

// Frames until nothing is pending and the meshed columns stopped changing for a second of
// frames (the outer ring of requested columns waits for neighbours that are never
// requested, so it is never meshed). False when that did not happen within max_frames.
inline bool stream_in(app::App& app, BenchPlatform& platform, int max_frames) {
  size_t meshed = 0;
  int steady = 0;
  for (int frame = 0; frame < max_frames && steady < 60; ++frame) {
    step_frame(app, platform);
    const size_t now = app.chunk_renderer->meshes.size();
    steady = now == meshed && app.streamer.pending.empty() ? steady + 1 : 0;
    meshed = now;
  }
  return steady >= 60;
}

}  // namespace app_bench
