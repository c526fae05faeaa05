// What the game needs of the windowing layer, behind one small interface: the window and
// its GPU context, cursor capture, fullscreen, sizes, the monotonic clock, sleeping and
// the event source. The App's own event values are here too, so nothing above this file
// sees an SDL event. sdl_platform.cpp is the real one; tests bring a fake with a stepped
// clock and a queue of synthetic events. Main thread only.
#pragma once
#include <SDL_scancode.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

struct SDL_Window;

namespace gfx {
struct Gfx;
}

namespace app::platform {

// The shared handle of the game window. A fake platform may hand out a null handle for
// a window that exists only in the test.
using Window = std::shared_ptr<SDL_Window>;

// --- Events, already in the game's terms

struct Resized {
  uint32_t width = 0, height = 0;  // surface pixels
};
struct CloseRequested {};
struct Key {
  SDL_Scancode code = SDL_SCANCODE_UNKNOWN;  // the key's position, whatever the layout
  bool pressed = false;
  bool repeat = false;  // a held key's further press
};
struct TextInput {
  std::string text;  // UTF-8, only delivered while text input is on
};
struct CursorMoved {
  float x = 0, y = 0;  // surface pixels
};
struct MouseWheel {
  float amount = 0;  // vertical lines, positive away from the user
};
enum class Button : uint8_t { Left, Right, Other };
struct MouseInput {
  Button button = Button::Other;
  bool pressed = false;
};
struct Occluded {
  bool hidden = false;  // minimised or hidden; SDL2 tells nothing of other windows covering it
};
struct RedrawRequested {};
using WindowEvent = std::variant<Resized, CloseRequested, Key, TextInput, CursorMoved, MouseWheel, MouseInput,
                                 Occluded, RedrawRequested>;

// Raw motion of the mouse, for looking around.
struct MouseMotion {
  float dx = 0, dy = 0;
};
using DeviceEvent = std::variant<MouseMotion>;

using Event = std::variant<WindowEvent, DeviceEvent>;

struct Platform {
  virtual ~Platform() = default;

  // The resizable game window of `width` x `height` logical pixels; none when it cannot be made.
  virtual std::optional<Window> create_window(const char* title, int width, int height) = 0;
  // The window's GPU context (the real platform ends the program when there is none);
  // a fake without a GPU returns none.
  virtual std::optional<gfx::Gfx> create_gfx(const Window& window) = 0;

  // Cursor capture: relative mouse mode ("locked"), or the window grab ("confined").
  // Each says whether the platform accepted it.
  virtual bool set_relative_mouse(bool on) = 0;
  virtual bool set_window_grab(const Window& window, bool on) = 0;
  virtual void show_cursor(bool shown) = 0;
  // Borderless fullscreen on the window's current display, or windowed.
  virtual void set_fullscreen(const Window& window, bool on) = 0;
  // The surface size in pixels.
  virtual std::pair<uint32_t, uint32_t> surface_size(const Window& window) = 0;
  // Refresh rate of the window's display in Hz; 0 when it cannot tell.
  virtual int refresh_rate(const Window& window) = 0;
  // Typed text arrives as TextInput events only while this is on.
  virtual void set_text_input(bool on) = 0;

  virtual std::chrono::nanoseconds now() = 0;  // monotonic
  virtual void sleep_for(std::chrono::nanoseconds duration) = 0;
  // The next event; with wait set, blocks until one comes. None when nothing is pending.
  virtual std::optional<Event> next_event(bool wait) = 0;
};

// The SDL2 platform: initialises SDL's video and turns its events into the ones above.
// Ends the program with "event loop" when SDL's video cannot start.
std::unique_ptr<Platform> make_sdl_platform();

}  // namespace app::platform
