// The game window's GL context: an OpenGL 3.3 core context on an SDL2 window. The
// window must be created with SDL_WINDOW_OPENGL after set_attributes().
#pragma once
#include <memory>
#include <string>
#include <variant>

#include "gfx/gl_context.hpp"

struct SDL_Window;

namespace gfx::window_context {

// Asks SDL for a 3.3 core context with an sRGB-capable, depth-less default framebuffer
// (the layer draws into its own targets). Call after SDL_Init, before SDL_CreateWindow.
void set_attributes();

std::variant<std::unique_ptr<gl_context::Context>, std::string> create_context(std::shared_ptr<SDL_Window> window);

}  // namespace gfx::window_context
