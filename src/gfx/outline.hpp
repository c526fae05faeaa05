// The two line overlays of the world view: the dark outline of the aimed-at block,
// depth-tested against the world, and the white crosshair at the screen centre, drawn
// over everything. `prepare` before the render pass, `draw` inside it after the world,
// models and particles and before the UI. One thread only.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "gfx/camera.hpp"
#include "gfx/gpu.hpp"

namespace gfx::outline {

using Cell = std::array<int32_t, 3>;

inline constexpr std::array<float, 4> OUTLINE_COLOR = {0.05f, 0.05f, 0.05f, 0.85f};
inline constexpr std::array<float, 4> CROSSHAIR_COLOR = {1.0f, 1.0f, 1.0f, 0.85f};

// The shader's block: the matrix, then the colour of every fragment.
struct LineUniforms {
  camera::Mat4 view_proj{};
  std::array<float, 4> color{};
};
static_assert(sizeof(LineUniforms) == 80, "the lines shader reads an 80-byte block");

// 12 lines, 24 corners x (x, y, z), of the cell grown by 0.004 on every side so the lines
// lie just outside the faces and win the LessEqual test against them.
std::array<float, 72> outline_vertices(const Cell& cell);
// Two 12-pixel lines through the screen centre, in clip space at depth 0. A zero size
// counts as 1.
std::array<float, 12> crosshair_vertices(uint32_t width, uint32_t height);

struct LineRenderer {
  gpu::RenderPipeline outline_pipeline;    // "block outline": LessEqual, no depth write
  gpu::RenderPipeline crosshair_pipeline;  // "crosshair": Always
  gpu::Buffer outline_uniforms;            // "lines ub"
  gpu::BindGroup outline_bind_group;       // "lines bg"
  gpu::Buffer outline_vertices;            // "outline vb", 288 bytes
  gpu::Buffer crosshair_uniforms;          // "lines ub"
  gpu::BindGroup crosshair_bind_group;     // "lines bg"
  gpu::Buffer crosshair_vertices;          // "crosshair vb", 48 bytes
  bool has_target = false;

  LineRenderer(const gpu::Device& device, gpu::TextureFormat colour_format);

  // Without a target the outline's buffers keep what they hold; the crosshair is always rewritten.
  void prepare(const gpu::Queue& queue, const camera::Mat4& view_proj, std::optional<Cell> target, uint32_t width,
               uint32_t height);
  void draw(gpu::RenderPass& pass, bool show_crosshair) const;
};

}  // namespace gfx::outline
