// A 96 x 64 OpenGL window on SDL's offscreen video driver with the game's context
// attributes, so window tests need no display server. The video subsystem is shut down
// when the window goes, after everything declared later in the test has been destroyed.
#pragma once
#include <SDL.h>

#include <memory>
#include <string>

#include "gfx/window_context.hpp"

namespace gfx_test {

struct OffscreenWindow {
  std::shared_ptr<SDL_Window> window;  // null when the test has to be skipped
  std::string skip_reason;

  OffscreenWindow() {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      skip_reason = std::string("no SDL video: ") + SDL_GetError();
      return;
    }
    video_up = true;
    gfx::window_context::set_attributes();
    window.reset(SDL_CreateWindow("Quarvelle", 0, 0, 96, 64, SDL_WINDOW_OPENGL), SDL_DestroyWindow);
    if (!window) skip_reason = std::string("no SDL OpenGL window: ") + SDL_GetError();
  }
  ~OffscreenWindow() {
    window.reset();
    if (video_up) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  OffscreenWindow(const OffscreenWindow&) = delete;
  OffscreenWindow& operator=(const OffscreenWindow&) = delete;

 private:
  bool video_up = false;
};

}  // namespace gfx_test
