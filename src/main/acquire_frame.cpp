/*
 * Turns the surface's texture-or-error result into an optional, so callers test a single value.
 */
#include "main/acquire_frame.hpp"

#include <utility>
#include <variant>

namespace app {

std::optional<gfx::gpu::SurfaceTexture> acquire_frame(gfx::Gfx& gfx) {
  auto frame = gfx.surface.get_current_texture();
  if (const auto* error = std::get_if<gfx::gpu::SurfaceError>(&frame)) {
    if (*error != gfx::gpu::SurfaceError::Timeout && *error != gfx::gpu::SurfaceError::Occluded) {
      gfx.resize(gfx.config.width, gfx.config.height);
    }
    // The frame is given up even after a resize; nothing is retried here.
    return std::nullopt;
  }
  return std::get<gfx::gpu::SurfaceTexture>(std::move(frame));
}

}  // namespace app
