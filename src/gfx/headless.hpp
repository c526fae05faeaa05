// The headless GL context: on Linux EGL on Mesa's surfaceless platform, with no display
// server and no environment variables (the EGL display is opened once per process and
// kept); on Windows, which has no EGL, a hidden window's WGL context through SDL.
#pragma once
#include <memory>
#include <string>
#include <variant>

#include "gfx/gl_context.hpp"

namespace gfx::headless {

// A current OpenGL 3.3 core context, or the reason there is none.
std::variant<std::unique_ptr<gl_context::Context>, std::string> create_context();

}  // namespace gfx::headless
