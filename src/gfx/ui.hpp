// The screen-space renderer: textured, tinted quads in surface pixels (origin top-left,
// y down) that the HUD and the font append during a frame, uploaded once by flush() and
// drawn last in the main pass as one indexed draw. Untextured shapes sample a small
// square inside the white atlas tile, so one pipeline serves pictures and colours.
// Event-loop thread (or an off-screen tool's thread) only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "assets/atlas.hpp"
#include "gfx/gpu.hpp"

namespace gfx::ui {

using Color = std::array<float, 4>;  // RGBA multiplier of the texel, 0..1

// The vertex handed to the GPU: locations 0 (pos), 1 (uv) and 2 (color), stride 32.
struct UiVertex {
  std::array<float, 2> pos;    // surface pixels
  std::array<float, 2> uv;     // 0..1 over the whole atlas
  std::array<float, 4> color;
};
static_assert(sizeof(UiVertex) == 32);

// An atlas rectangle; (u0, v0) goes to a quad's top-left corner, (u1, v1) to its bottom-right.
struct UvRect {
  float u0, v0, u1, v1;
};
// 3.2 x 3.2 texels around the centre of the white tile: clear of its edges, so nearest
// sampling can never pick up a neighbouring tile.
inline constexpr UvRect WHITE_UV{0.65f, 0.2125f, 0.6625f, 0.225f};
UvRect tile_uv(assets::TileId tile);

inline constexpr size_t INITIAL_CAPACITY = 1024;  // quads
inline constexpr Color NUMBER_BACKING{0.05f, 0.05f, 0.08f, 0.75f};

// The buffer capacity for a frame of `quads`: unchanged while it fits, else the smallest
// power of two not below the need. Buffers never shrink.
size_t grown_capacity(size_t capacity, size_t quads);
// Six indices per quad: 4k, 4k+1, 4k+2, 4k, 4k+2, 4k+3.
std::vector<uint32_t> quad_indices(size_t quads);

// The frame's quad list and the shapes drawn into it. Kept apart from the GPU objects
// so that everything that only appends quads (the HUD, the font) works without a device.
struct QuadList {
  std::vector<UiVertex> verts;  // 4 per quad; the caller empties it before each frame

  size_t quad_count() const { return verts.size() / 4; }
  // One quad (x0, y0)-(x1, y1): top-left, top-right, bottom-right, bottom-left.
  void quad(float x0, float y0, float x1, float y1, UvRect uv, Color colour);

  void solid(float x, float y, float w, float h, Color colour);
  // Top, bottom, left and right bars of thickness t inside the rectangle.
  void frame(float x, float y, float w, float h, float t, Color colour);
  void icon(float x, float y, float size, assets::TileId tile, Color colour);
  void tile_rect(float x, float y, float w, float h, assets::TileId tile, Color colour);
  // The 3 x 5 digit font over a dark backing; returns the digits' advance, 4p per digit.
  float number(float x, float y, uint32_t value, float height, Color colour);
};

struct UiRenderer : QuadList {
  gpu::RenderPipeline pipeline;  // "ui pipeline"
  gpu::Buffer uniforms;          // "ui uniforms": screen width, height, 0, 0
  gpu::BindGroup bind_group;     // "ui bg"
  gpu::Buffer vb;                // "ui vb", capacity x 128 bytes
  gpu::Buffer ib;                // "ui ib", the index pattern of capacity quads
  size_t capacity = 0;

  // Paints and uploads its own copy of the atlas; the colour format is the target's.
  UiRenderer(const gpu::Device& device, const gpu::Queue& queue, gpu::TextureFormat color_format);

  static std::pair<gpu::Buffer, gpu::Buffer> make_buffers(const gpu::Device& device, size_t quads);
  // Writes the screen size and uploads the quad list, growing the buffers when needed.
  void flush(const gpu::Device& device, const gpu::Queue& queue, float width, float height);
  // One indexed draw of every flushed quad; records nothing for an empty list.
  void draw(gpu::RenderPass& pass) const;
};

}  // namespace gfx::ui
