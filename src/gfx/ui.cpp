/*
 * Uploads the quads gathered for a frame and draws them with one call. The constructor builds the
 * pipeline, the bind group and a first pair of buffers; after that the order is append, flush,
 * draw. Both flush and draw take their count from the shared list verts, which neither of them
 * empties. The vertices change from frame to frame, while the index pattern is written only when
 * the buffers are made, so capacity, vb and ib must change together.
 */
#include "gfx/ui.hpp"

#include <bit>
#include <cmath>
#include <span>

#include "assets/paint.hpp"
#include "base/assert.hpp"
#include "gfx/mod.hpp"
#include "gfx/shaders/ui.wgsl.hpp"

namespace gfx::ui {

namespace {

// Beyond this a draw's 6n indices would no longer fit its 32-bit count.
constexpr size_t MAX_QUADS = size_t{1} << 29;

}  // namespace

// Rounding up to a power of two keeps a slowly growing list from remaking the buffers each frame:
// 1025 quads give 2048, which then lasts until the 2049th. MAX_QUADS is itself a power of two, so
// the rounding cannot pass it.
size_t grown_capacity(size_t capacity, size_t quads) {
  if (quads <= capacity) return capacity;
  QV_ASSERT(quads <= MAX_QUADS && "too many ui quads for 32-bit indices");
  return std::bit_ceil(quads);
}

std::vector<uint32_t> quad_indices(size_t quads) {
  QV_ASSERT(quads <= MAX_QUADS && "too many ui quads for 32-bit indices");
  std::vector<uint32_t> indices;
  indices.reserve(quads * 6);
  for (size_t k = 0; k < quads; ++k) {
    // Each quad owns four vertices, so quad 2 starts at 8 and gives 8, 9, 10 and 8, 10, 11: two
    // triangles sharing the diagonal from top-left to bottom-right.
    uint32_t b = static_cast<uint32_t>(4 * k);
    for (uint32_t i : {b, b + 1, b + 2, b, b + 2, b + 3}) indices.push_back(i);
  }
  return indices;
}

// --- GPU side

UiRenderer::UiRenderer(const gpu::Device& device, const gpu::Queue& queue, gpu::TextureFormat color_format) {
  assets::Atlas atlas = assets::build_atlas();
  AtlasTexture texture = create_atlas_texture(device, queue, atlas.pixels, assets::ATLAS_SIDE);

  uniforms = device.create_buffer(
      {.label = "ui uniforms", .size = 16, .usage = gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst});
  // The binding numbers and resource kinds here must agree with the bind group made next, and the
  // same layout goes into the pipeline.
  gpu::BindGroupLayout layout = device.create_bind_group_layout(
      {.label = "ui bgl",
       .entries = {{0, gpu::ShaderStage::Vertex, gpu::BufferBindingLayout{}},
                   {1, gpu::ShaderStage::Fragment, gpu::TextureBindingLayout{}},
                   {2, gpu::ShaderStage::Fragment, gpu::SamplerBindingLayout{}}}});
  bind_group = device.create_bind_group({.label = "ui bg",
                                         .layout = layout,
                                         .entries = {{0, gpu::BufferBinding{uniforms}},
                                                     {1, texture.view},
                                                     {2, texture.sampler}}});
  gpu::ShaderModule shader = device.create_shader_module({.label = "ui shader", .wgsl = shaders::UI_WGSL});

  gpu::RenderPipelineDescriptor desc;
  desc.label = "ui pipeline";
  desc.layout = device.create_pipeline_layout({.label = "ui pl", .bind_group_layouts = {layout}});
  desc.vertex = {shader,
                 "vs_main",
                 {{sizeof(UiVertex),
                   gpu::VertexStepMode::Vertex,
                   {{gpu::VertexFormat::Float32x2, offsetof(UiVertex, pos), 0},
                    {gpu::VertexFormat::Float32x2, offsetof(UiVertex, uv), 1},
                    {gpu::VertexFormat::Float32x4, offsetof(UiVertex, color), 2}}}}};
  // With no culling, a quad whose corners are given in reversed order is still drawn.
  desc.primitive = {gpu::PrimitiveTopology::TriangleList, gpu::FrontFace::Ccw, gpu::CullMode::None};
  // The UI lies over everything already drawn: it neither tests nor writes depth.
  desc.depth_stencil = gpu::DepthStencilState{gpu::TextureFormat::Depth32Float, false, gpu::CompareFunction::Always};
  desc.fragment = gpu::FragmentState{shader, "fs_main", {{color_format, gpu::ALPHA_BLENDING, gpu::ColorWrite::All}}};
  pipeline = device.create_render_pipeline(desc);

  std::tie(vb, ib) = make_buffers(device, INITIAL_CAPACITY);
  capacity = INITIAL_CAPACITY;
}

// The index buffer has no CopyDst usage because its pattern is complete at creation. At 1024 quads
// the pair takes 131072 bytes of vertices and 24576 of indices.
std::pair<gpu::Buffer, gpu::Buffer> UiRenderer::make_buffers(const gpu::Device& device, size_t quads) {
  gpu::Buffer vertices = device.create_buffer(
      {.label = "ui vb", .size = uint64_t{quads} * 4 * sizeof(UiVertex), .usage = gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst});
  std::vector<uint32_t> pattern = quad_indices(quads);
  gpu::Buffer indices = device.create_buffer_init(
      {.label = "ui ib", .contents = std::as_bytes(std::span<const uint32_t>(pattern)), .usage = gpu::BufferUsage::Index});
  return {vertices, indices};
}

void UiRenderer::flush(const gpu::Device& device, const gpu::Queue& queue, float width, float height) {
  // Four floats fill the 16-byte uniform buffer; it is written even when there are no quads.
  std::array<float, 4> screen = {width, height, 0.0f, 0.0f};
  queue.write_buffer(uniforms, 0, std::as_bytes(std::span<const float>(screen)));
  size_t quads = quad_count();
  if (quads > capacity) {
    capacity = grown_capacity(capacity, quads);
    // The new vertex buffer starts without the frame's quads, so growing has to come before the
    // upload below, which writes the whole list.
    std::tie(vb, ib) = make_buffers(device, capacity);
  }
  if (quads == 0) return;
  queue.write_buffer(vb, 0, std::as_bytes(std::span<const UiVertex>(verts.data(), quads * 4)));
}

void UiRenderer::draw(gpu::RenderPass& pass) const {
  size_t quads = quad_count();
  if (quads == 0) return;
  // Quads appended after flush are not in vb, and this check notices them only once they exceed
  // capacity, so the list must stay unchanged between the two calls.
  QV_ASSERT(quads <= capacity && "ui quads drawn without a flush");
  pass.set_pipeline(pipeline);
  pass.set_bind_group(0, bind_group);
  pass.set_vertex_buffer(0, vb);
  pass.set_index_buffer(ib, gpu::IndexFormat::Uint32);
  // The pattern for n quads is the beginning of the pattern for capacity quads, so a shorter list
  // just draws fewer indices.
  pass.draw_indexed(static_cast<uint32_t>(quads * 6));
}

}  // namespace gfx::ui
