// The surface texture a frame draws into, taken by one rule for the world pass and the
// title pass alike.
#pragma once
#include <optional>

#include "gfx/mod.hpp"

namespace app {

// None when the frame is skipped. A surface that timed out or whose window is hidden is
// only skipped; any other failure (outdated, lost, unconfigured) also configures the
// surface again at the current size, so the next frame can draw.
std::optional<gfx::gpu::SurfaceTexture> acquire_frame(gfx::Gfx& gfx);

}  // namespace app
