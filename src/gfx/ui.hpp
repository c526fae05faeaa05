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

#include "gfx/gpu.hpp"
#include "gfx/ui_quads.hpp"

namespace gfx::ui {

inline constexpr size_t INITIAL_CAPACITY = 1024;  // quads

// The buffer capacity for a frame of `quads`: unchanged while it fits, else the smallest
// power of two not below the need. Buffers never shrink.
size_t grown_capacity(size_t capacity, size_t quads);
// Six indices per quad: 4k, 4k+1, 4k+2, 4k, 4k+2, 4k+3.
std::vector<uint32_t> quad_indices(size_t quads);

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
