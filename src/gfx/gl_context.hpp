// Where a GL context lives: a headless EGL context or a game window's. The GPU layer
// (gfx/gpu.hpp) draws into framebuffer objects and only asks a context to become
// current, to show a finished frame and for its drawable size.
#pragma once
#include <cstdint>
#include <utility>

namespace gfx::gl_context {

struct Context {
  virtual ~Context() = default;
  virtual bool make_current() = 0;
  // Shows the default framebuffer; headless contexts have none.
  virtual void swap_buffers() {}
  virtual void set_swap_interval(int) {}
  virtual std::pair<uint32_t, uint32_t> drawable_size() const { return {0, 0}; }
  virtual bool occluded() const { return false; }
};

}  // namespace gfx::gl_context
