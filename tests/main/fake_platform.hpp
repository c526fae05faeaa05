// A platform for the App's tests: a clock the test steps, events the test queues, and a
// record of what the App asked of the window. Without a GPU its window is a null handle;
// with one it is a 1280 x 720 OpenGL window on SDL's offscreen driver, so the frame is
// drawn for real without a display server. Every App made here is silent (no audio
// device) and keeps its files in a temporary data folder.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>

#include "gfx/mod.hpp"
#include "test_files.hpp"
#include "gfx/window_context.hpp"
#include "main/app.hpp"
#include "main/platform.hpp"

namespace app_test {

using namespace std::chrono_literals;
namespace platform = app::platform;

struct FakePlatform : platform::Platform {
  bool with_gpu = false;
  bool relative_ok = true;  // whether the platform accepts each capture mode
  bool grab_ok = true;
  bool window_ok = true;
  int refresh_hz = 60;

  int windows_made = 0;
  bool relative = false, grabbed = false, cursor_shown = true, fullscreen = false, text_input = false;
  std::chrono::nanoseconds clock{1'000'000'000};
  std::chrono::nanoseconds step{0};  // each reading of the clock moves it on this much
  std::chrono::nanoseconds slept{0};
  std::deque<platform::Event> events;
  // SDL's video and its GL library stay loaded for the rest of the process: SDL unloads
  // the GL driver with the last OpenGL window or with video, and the driver's lifelong
  // allocations would then show as leaks of an unknown module.
  bool video_up = false;

  explicit FakePlatform(bool gpu = false) : with_gpu(gpu) {}

  std::optional<platform::Window> create_window(const char*, int width, int height) override {
    ++windows_made;
    if (!window_ok) return std::nullopt;
    if (!with_gpu) return platform::Window{};
#ifndef _WIN32
    // No display server needed. On Windows the offscreen driver would make its GL context
    // through EGL, which Windows does not have, and every GL window would fail: there the
    // system's own driver (WGL) makes a shown window, as a hidden one counts as occluded.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
#endif
    if (!video_up) {
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "no test video: %s\n", SDL_GetError());
        return std::nullopt;
      }
      static const bool gl_kept = SDL_GL_LoadLibrary(nullptr) == 0;
      (void)gl_kept;
      video_up = true;
    }
    gfx::window_context::set_attributes();
    SDL_Window* w = SDL_CreateWindow("Quarvelle", 0, 0, width, height, SDL_WINDOW_OPENGL);
    if (!w) {
      std::fprintf(stderr, "no test window: %s\n", SDL_GetError());  // the App then stops with "window"
      return std::nullopt;
    }
    return platform::Window(w, SDL_DestroyWindow);
  }
  std::optional<gfx::Gfx> create_gfx(const platform::Window& window) override {
    if (!with_gpu || !window) return std::nullopt;
    return gfx::Gfx::create(window);
  }
  bool set_relative_mouse(bool on) override {
    if (on && !relative_ok) return false;
    relative = on;
    return true;
  }
  bool set_window_grab(const platform::Window&, bool on) override {
    if (on && !grab_ok) return false;
    grabbed = on;
    return true;
  }
  void show_cursor(bool shown) override { cursor_shown = shown; }
  void set_fullscreen(const platform::Window&, bool on) override { fullscreen = on; }
  std::pair<uint32_t, uint32_t> surface_size(const platform::Window&) override { return {1280, 720}; }
  int refresh_rate(const platform::Window&) override { return refresh_hz; }
  void set_text_input(bool on) override { text_input = on; }
  std::chrono::nanoseconds now() override {
    clock += step;
    return clock;
  }
  void sleep_for(std::chrono::nanoseconds d) override {
    slept += d;
    clock += d;
  }
  std::optional<platform::Event> next_event(bool) override {
    if (events.empty()) return std::nullopt;
    platform::Event e = std::move(events.front());
    events.pop_front();
    return e;
  }
};

// Silence and a data folder of the test's own, before any App is made.
inline void isolate_app_environment() {
  static const bool once = [] {
    test_files::set_env("SDL_AUDIODRIVER", "no-such-driver");
    // ctest runs each test in a process of its own, many side by side: each test gets a
    // data folder of its own, emptied first, or two tests saving the same seed would
    // write one world file at once.
    std::filesystem::path dir = std::filesystem::path(QV_TEST_OUTPUT_DIR) / "main_app_data";
    if (const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
      std::string name = std::string(test->test_suite_name()) + "." + test->name();
      for (char& c : name) {
        if (c == '/') c = '_';
      }
      dir /= name;
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    std::filesystem::create_directories(dir);
    test_files::set_env("APPDATA", dir.string());
    return true;
  }();
  (void)once;
}

// A real host session on a free loopback port that announces nothing, for tests that
// need the App to be hosting.
inline std::optional<net::session::Host> quiet_host() {
  net::session::HostOptions options;
  options.announce = false;
  return net::session::Host::open(0, false, std::move(options));
}

// The App's LAN for tests: a discovery listener on a free port (it hears only what a test
// hands to Listener::hear) and hosts that announce nothing, so tests running side by side
// never meet.
inline app::NetOptions test_net_options() {
  app::NetOptions options;
  options.listener.port = 0;
  options.host.announce = false;
  // A join's reply deadline that only a broken hand-shake misses, however loaded the
  // machine: the tests of a slow reply set their own.
  options.guest.reply_deadline = std::chrono::seconds(60);
  return options;
}

// An App on a fake platform, resumed (so it has its window) unless asked otherwise.
struct AppFixture {
  FakePlatform platform;
  std::unique_ptr<app::App> app;
  app::Loop loop;

  explicit AppFixture(bool gpu = false, bool resume = true, game::config::Settings settings = {})
      : platform(gpu) {
    isolate_app_environment();
    app = std::make_unique<app::App>(platform, settings, std::vector<game::config::WorldEntry>{}, update::Config{},
                                     test_net_options());
    if (resume) app->resumed(loop);
  }
  ~AppFixture() { app.reset(); }  // before the platform it holds

  void send(const platform::WindowEvent& e) { app->window_event(loop, e); }
  void key(SDL_Scancode code, bool pressed = true) { send(platform::Key{code, pressed, false}); }
  void click(platform::Button b = platform::Button::Left, bool pressed = true) { send(platform::MouseInput{b, pressed}); }
};

}  // namespace app_test
