/*
 * Creates an OpenGL context for an existing SDL window and hands it out behind the
 * gl_context::Context interface. create_context checks the window, creates the context and makes
 * it current once; a failure at any of these steps comes back as a string instead. The wrapper
 * shares ownership of the window, so the window stays alive as long as its context does.
 */
#include "gfx/window_context.hpp"

#include <SDL.h>

namespace gfx::window_context {

namespace {

struct SdlContext final : gl_context::Context {
  std::shared_ptr<SDL_Window> window;
  SDL_GLContext context;
  SdlContext(std::shared_ptr<SDL_Window> w, SDL_GLContext c) : window(std::move(w)), context(c) {}
  // The destructor body runs before the members are destroyed, so the window still exists while
  // its context is deleted.
  ~SdlContext() override { SDL_GL_DeleteContext(context); }
  bool make_current() override {
    // SDL skips the switch when it believes this context is current already, which is
    // stale once a headless context was made current behind its back: release first.
    SDL_GL_MakeCurrent(window.get(), nullptr);
    return SDL_GL_MakeCurrent(window.get(), context) == 0;
  }
  void swap_buffers() override { SDL_GL_SwapWindow(window.get()); }
  void set_swap_interval(int interval) override { SDL_GL_SetSwapInterval(interval); }
  std::pair<uint32_t, uint32_t> drawable_size() const override {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window.get(), &w, &h);
    // SDL reports signed sizes; a negative one becomes 0 here, since casting -1 directly would
    // give 4294967295.
    return {static_cast<uint32_t>(w < 0 ? 0 : w), static_cast<uint32_t>(h < 0 ? 0 : h)};
  }
  bool occluded() const override {
    return (SDL_GetWindowFlags(window.get()) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
  }
};

}  // namespace

void set_attributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
}

std::variant<std::unique_ptr<gl_context::Context>, std::string> create_context(std::shared_ptr<SDL_Window> window) {
  if (!window) return std::string("no window");
  if ((SDL_GetWindowFlags(window.get()) & SDL_WINDOW_OPENGL) == 0) return std::string("the window was not made for OpenGL");
  SDL_GLContext context = SDL_GL_CreateContext(window.get());
  if (!context) return std::string("SDL_GL_CreateContext failed: ") + SDL_GetError();
  auto out = std::make_unique<SdlContext>(std::move(window), context);
  // From here out owns the context, so this return deletes it too; the error text is read before
  // that happens.
  if (!out->make_current()) return std::string("SDL_GL_MakeCurrent failed: ") + SDL_GetError();
  return std::unique_ptr<gl_context::Context>(std::move(out));
}

}  // namespace gfx::window_context
