// The world render pass, composed once for every frame that shows the world: the game's
// main pass, the title pass behind the title screens and the screenshot tool's pass. It
// records one pass into the caller's encoder, cleared to the sky and to depth 1, then
// draws the visible chunk columns, the models, the clouds, the particles, the lines
// and the HUD, in that order. The caller writes the uniforms and uploads the meshes
// first, and finishes and submits the encoder after. One thread only.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "gfx/camera.hpp"
#include "gfx/entity_render.hpp"
#include "gfx/gpu.hpp"

namespace gfx::chunk_render {
struct ChunkRenderer;
}
namespace gfx::outline {
struct LineRenderer;
}
namespace gfx::ui {
struct UiRenderer;
}

namespace gfx::world_pass {

// Where a frame is seen from: the eye, the unit view direction, the target's width over
// height and the vertical field of view in degrees.
struct View {
  camera::Vec3 eye{};
  camera::Vec3 forward{};
  float aspect = 1.0f;
  float fov_deg = 70.0f;
};

// The aspect of a target; a zero height counts as 1, so a minimised window stays finite.
float aspect(uint32_t width, uint32_t height);
// Projection x view of the frame, the matrix of the voxel uniforms and of the frustum.
camera::Mat4 view_proj(const View& view);

// The meshes drawn over the world; an absent one is skipped.
struct Meshes {
  const entity_render::MeshBuffers* models = nullptr;     // cutout pipeline
  const entity_render::MeshBuffers* clouds = nullptr;     // cloud pipeline
  const entity_render::MeshBuffers* particles = nullptr;  // cutout pipeline
};

// The block outline and the crosshair, prepared for this frame; the game's world frame
// only.
struct Lines {
  const outline::LineRenderer* renderer = nullptr;
  bool show_crosshair = false;
};

struct Pass {
  std::string label;                     // "main pass", "title pass", "screenshot pass"
  gpu::TextureView color;                // the surface texture or an off-screen target
  gpu::TextureView depth;                // cleared to 1.0 and stored
  std::array<double, 4> clear_color{};   // the sky colour of the frame
  camera::Mat4 view_proj = camera::IDENTITY;  // culls the chunk columns
};

// Records the pass into encoder: chunk columns in the frustum of pass.view_proj, then the
// meshes, the lines and the HUD renderer's flushed quads.
void record(gpu::CommandEncoder& encoder, const Pass& pass, const chunk_render::ChunkRenderer& chunks,
            const Meshes& meshes, const Lines& lines, const ui::UiRenderer& ui);

}  // namespace gfx::world_pass
