// The SDL2 side of the platform seam: the one file of the game that reads SDL events.
#include <SDL.h>

#include <deque>
#include <string>
#include <string_view>
#include <thread>

#include "base/fatal.hpp"
#include "gfx/mod.hpp"
#include "gfx/window_context.hpp"
#include "main/frame_steps.hpp"
#include "main/platform.hpp"

namespace app::platform {

namespace {

// SDL's video drivers that draw into memory and show nothing on any screen.
constexpr std::string_view UNSEEN_DRIVERS[] = {"offscreen", "dummy", "evdev"};

bool shows_windows(const char* driver) {
  if (!driver) return false;
  for (std::string_view unseen : UNSEEN_DRIVERS) {
    if (unseen == driver) return false;
  }
  return true;
}

// SDL_VIDEODRIVER (or the hint of that name) set: whatever it picked was asked for.
bool driver_named() {
  const char* named = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  return named && *named;
}

struct SdlPlatform final : Platform {
  SDL_Window* window = nullptr;  // the one game window, for scaling cursor positions
  std::deque<Event> queued;      // a mouse motion gives a cursor and a raw-motion event
  bool occluded = false;

  SdlPlatform() {
    // One close of the window is one close request: SDL would add a quit event of its own
    // after the last window's, which would end at once the moment the window stays to
    // show a failed last save. A quit asked for otherwise (a signal) still comes.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      base::fatal::fatal(std::string("event loop: ") + SDL_GetError());
    }
    // Without a window system SDL falls back to a driver that draws into memory: the game
    // would run unseen for ever. Such a driver is taken only when the player named one.
    if (!shows_windows(SDL_GetCurrentVideoDriver()) && !driver_named()) {
      base::fatal::fatal("event loop: no display found");
    }
    // Text input is on by default on desktops; the chat line turns it on when it opens.
    SDL_StopTextInput();
  }
  ~SdlPlatform() override { SDL_Quit(); }

  std::optional<Window> create_window(const char* title, int width, int height) override {
    gfx::window_context::set_attributes();
    SDL_Window* made = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!made) return std::nullopt;
    window = made;
    return Window(made, [this](SDL_Window* w) {
      if (window == w) window = nullptr;
      SDL_DestroyWindow(w);
    });
  }

  std::optional<gfx::Gfx> create_gfx(const Window& w) override { return gfx::Gfx::create(w); }

  bool set_relative_mouse(bool on) override { return SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0; }
  bool set_window_grab(const Window& w, bool on) override {
    if (!w) return false;
    SDL_SetWindowGrab(w.get(), on ? SDL_TRUE : SDL_FALSE);
    return !on || SDL_GetWindowGrab(w.get()) == SDL_TRUE;
  }
  void show_cursor(bool shown) override { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }
  void set_fullscreen(const Window& w, bool on) override {
    if (w) SDL_SetWindowFullscreen(w.get(), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  }
  std::pair<uint32_t, uint32_t> surface_size(const Window& w) override {
    if (!w) return {0, 0};
    int pw = 0, ph = 0;
    SDL_GL_GetDrawableSize(w.get(), &pw, &ph);
    return {static_cast<uint32_t>(pw > 0 ? pw : 0), static_cast<uint32_t>(ph > 0 ? ph : 0)};
  }
  int refresh_rate(const Window& w) override {
    if (!w) return 0;
    SDL_DisplayMode mode;
    const int display = SDL_GetWindowDisplayIndex(w.get());
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
    return mode.refresh_rate;
  }
  void set_text_input(bool on) override {
    if (on == (SDL_IsTextInputActive() == SDL_TRUE)) return;
    if (on) {
      // The text of the key that opened the chat line is already queued: drop it.
      SDL_PumpEvents();
      SDL_FlushEvent(SDL_TEXTINPUT);
      SDL_StartTextInput();
    } else {
      SDL_StopTextInput();
    }
  }

  std::chrono::nanoseconds now() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
  }
  void sleep_for(std::chrono::nanoseconds duration) override {
    if (duration.count() > 0) std::this_thread::sleep_for(duration);
  }

  std::pair<float, float> cursor(int x, int y) {
    int ww = 0, wh = 0, dw = 0, dh = 0;
    if (window) {
      SDL_GetWindowSize(window, &ww, &wh);
      SDL_GL_GetDrawableSize(window, &dw, &dh);
    }
    return surface_cursor(static_cast<float>(x), static_cast<float>(y), ww, wh, dw, dh);
  }

  void translate(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        queued.emplace_back(WindowEvent{CloseRequested{}});
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            queued.emplace_back(WindowEvent{CloseRequested{}});
            break;
          case SDL_WINDOWEVENT_SIZE_CHANGED: {
            int dw = 0, dh = 0;
            if (window) SDL_GL_GetDrawableSize(window, &dw, &dh);
            queued.emplace_back(WindowEvent{Resized{static_cast<uint32_t>(dw > 0 ? dw : 0),
                                                    static_cast<uint32_t>(dh > 0 ? dh : 0)}});
            break;
          }
          case SDL_WINDOWEVENT_MINIMIZED:
          case SDL_WINDOWEVENT_HIDDEN:
            if (!occluded) queued.emplace_back(WindowEvent{Occluded{true}});
            occluded = true;
            break;
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_MAXIMIZED:
            if (occluded) queued.emplace_back(WindowEvent{Occluded{false}});
            occluded = false;
            break;
          default:
            break;
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        queued.emplace_back(WindowEvent{Key{e.key.keysym.scancode, e.type == SDL_KEYDOWN, e.key.repeat != 0}});
        break;
      case SDL_TEXTINPUT:
        queued.emplace_back(WindowEvent{TextInput{std::string(e.text.text)}});
        break;
      case SDL_MOUSEMOTION: {
        const auto [x, y] = cursor(e.motion.x, e.motion.y);
        queued.emplace_back(WindowEvent{CursorMoved{x, y}});
        queued.emplace_back(DeviceEvent{MouseMotion{static_cast<float>(e.motion.xrel), static_cast<float>(e.motion.yrel)}});
        break;
      }
      case SDL_MOUSEWHEEL: {
        float amount = e.wheel.preciseY;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) amount = -amount;
        queued.emplace_back(WindowEvent{MouseWheel{amount}});
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        const Button b = e.button.button == SDL_BUTTON_LEFT    ? Button::Left
                         : e.button.button == SDL_BUTTON_RIGHT ? Button::Right
                                                               : Button::Other;
        queued.emplace_back(WindowEvent{MouseInput{b, e.type == SDL_MOUSEBUTTONDOWN}});
        break;
      }
      default:
        break;
    }
  }

  std::optional<Event> next_event(bool wait) override {
    while (queued.empty()) {
      SDL_Event e;
      const int got = wait ? SDL_WaitEvent(&e) : SDL_PollEvent(&e);
      if (!got) return std::nullopt;
      translate(e);
    }
    Event out = std::move(queued.front());
    queued.pop_front();
    return out;
  }
};

}  // namespace

std::unique_ptr<Platform> make_sdl_platform() { return std::make_unique<SdlPlatform>(); }

}  // namespace app::platform
