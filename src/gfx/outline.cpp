/*
 * Builds the line vertices on the CPU each frame and draws them with two pipelines that differ
 * only in label and depth comparison. The constructor creates all GPU objects once, prepare fills
 * their buffers through the queue, and draw only records commands. The flag has_target carries the
 * decision from prepare to draw, so a draw shows the target of the latest prepare. The buffer
 * sizes, vertex counts and array lengths here depend on each other and must change together.
 */
#include "gfx/outline.hpp"

#include <algorithm>
#include <span>

#include "gfx/shaders/lines.wgsl.hpp"

namespace gfx::outline {

namespace {

constexpr float kGrow = 0.004f;

// Corners as (x, y, z) picks of lo (0) or hi (1): bottom square, top square, uprights.
constexpr std::array<std::array<uint8_t, 3>, 24> kOutlineCorners = {{
    {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1},
    {0, 1, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1},
    {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1},
}};

// The stride of 12 bytes is one position of three floats, and each two vertices make a separate
// line. Even the crosshair declares the depth format, because a pipeline must match the
// attachments of the pass it is used in. Blending is on because both colours have an alpha of
// 0.85.
gpu::RenderPipeline make_pipeline(const gpu::Device& device, const gpu::PipelineLayout& layout,
                                  const gpu::ShaderModule& module, gpu::TextureFormat colour_format, const char* label,
                                  gpu::CompareFunction compare) {
  gpu::RenderPipelineDescriptor d;
  d.label = label;
  d.layout = layout;
  d.vertex = {module, "vs_main", {{12, gpu::VertexStepMode::Vertex, {{gpu::VertexFormat::Float32x3, 0, 0}}}}};
  d.primitive = {gpu::PrimitiveTopology::LineList, gpu::FrontFace::Ccw, gpu::CullMode::None};
  d.depth_stencil = gpu::DepthStencilState{gpu::TextureFormat::Depth32Float, false, compare};
  d.multisample = {1, ~0u, false};
  d.fragment = gpu::FragmentState{module, "fs_main", {{colour_format, gpu::ALPHA_BLENDING, gpu::ColorWrite::All}}};
  return device.create_render_pipeline(d);
}

// The span only borrows the array. Passing a temporary works because it lives until the end of the
// full expression, so the result must not be stored.
template <size_t N>
std::span<const std::byte> bytes(const std::array<float, N>& values) {
  return std::as_bytes(std::span(values));
}

}  // namespace

std::array<float, 72> outline_vertices(const Cell& cell) {
  std::array<float, 72> out{};
  for (size_t i = 0; i < kOutlineCorners.size(); ++i) {
    for (size_t axis = 0; axis < 3; ++axis) {
      const float base = static_cast<float>(cell[axis]);
      // Cell x = 5 gives 4.996 on the low side and 6.004 on the high side.
      out[i * 3 + axis] = kOutlineCorners[i][axis] ? base + 1.0f + kGrow : base - kGrow;
    }
  }
  return out;
}

std::array<float, 12> crosshair_vertices(uint32_t width, uint32_t height) {
  // Clip space is 2 units across, so a half length of 12 / width covers 6 pixels: at width 1200
  // the line runs from -0.01 to 0.01. Dividing each axis by its own size keeps both lines equally
  // long on screen.
  const float a = 12.0f / static_cast<float>(std::max(width, 1u));
  const float b = 12.0f / static_cast<float>(std::max(height, 1u));
  return {-a, 0, 0, a, 0, 0, 0, -b, 0, 0, b, 0};
}

LineRenderer::LineRenderer(const gpu::Device& device, gpu::TextureFormat colour_format) {
  const gpu::ShaderModule module = device.create_shader_module({.label = "lines shader", .wgsl = shaders::LINES_WGSL});
  const gpu::BindGroupLayout layout = device.create_bind_group_layout(
      {.label = "lines bgl",
       .entries = {{0, gpu::ShaderStage::Vertex | gpu::ShaderStage::Fragment, gpu::BufferBindingLayout{}}}});
  const gpu::PipelineLayout pipeline_layout =
      device.create_pipeline_layout({.label = "lines pl", .bind_group_layouts = {layout}});
  outline_pipeline =
      make_pipeline(device, pipeline_layout, module, colour_format, "block outline", gpu::CompareFunction::LessEqual);
  crosshair_pipeline =
      make_pipeline(device, pipeline_layout, module, colour_format, "crosshair", gpu::CompareFunction::Always);

  const gpu::BufferDescriptor ub{.label = "lines ub",
                                 .size = sizeof(LineUniforms),
                                 .usage = gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst};
  // Each overlay needs its own uniform buffer: queue writes land before the submitted pass runs,
  // so with a shared one both draws would see the last matrix and colour.
  outline_uniforms = device.create_buffer(ub);
  crosshair_uniforms = device.create_buffer(ub);
  outline_bind_group =
      device.create_bind_group({.label = "lines bg", .layout = layout, .entries = {{0, gpu::BufferBinding{outline_uniforms}}}});
  crosshair_bind_group = device.create_bind_group(
      {.label = "lines bg", .layout = layout, .entries = {{0, gpu::BufferBinding{crosshair_uniforms}}}});
  outline_vertices = device.create_buffer(
      {.label = "outline vb", .size = 288, .usage = gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst});
  crosshair_vertices = device.create_buffer(
      {.label = "crosshair vb", .size = 48, .usage = gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst});
  has_target = false;
}

void LineRenderer::prepare(const gpu::Queue& queue, const camera::Mat4& view_proj, std::optional<Cell> target,
                           uint32_t width, uint32_t height) {
  has_target = target.has_value();
  if (target) {
    // The qualified name selects the free function, since the member buffer of the same name hides
    // it here.
    queue.write_buffer(outline_vertices, 0, bytes(outline::outline_vertices(*target)));
    const LineUniforms block{view_proj, OUTLINE_COLOR};
    queue.write_buffer(outline_uniforms, 0, std::as_bytes(std::span(&block, 1)));
  }
  queue.write_buffer(crosshair_vertices, 0, bytes(outline::crosshair_vertices(width, height)));
  // The crosshair vertices are already in clip space, so the matrix must leave them unchanged.
  const LineUniforms block{camera::IDENTITY, CROSSHAIR_COLOR};
  queue.write_buffer(crosshair_uniforms, 0, std::as_bytes(std::span(&block, 1)));
}

void LineRenderer::draw(gpu::RenderPass& pass, bool show_crosshair) const {
  if (has_target) {
    pass.set_pipeline(outline_pipeline);
    pass.set_bind_group(0, outline_bind_group);
    pass.set_vertex_buffer(0, outline_vertices);
    // 24 vertices are the 12 edges of the cell, read two at a time.
    pass.draw(24, 1, 0, 0);
  }
  if (show_crosshair) {
    pass.set_pipeline(crosshair_pipeline);
    pass.set_bind_group(0, crosshair_bind_group);
    pass.set_vertex_buffer(0, crosshair_vertices);
    pass.draw(4, 1, 0, 0);
  }
}

}  // namespace gfx::outline
