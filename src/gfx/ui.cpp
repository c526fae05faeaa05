#include "gfx/ui.hpp"

#include <bit>
#include <cmath>
#include <span>

#include "assets/paint.hpp"
#include "gfx/mod.hpp"
#include "gfx/shaders/ui.wgsl.hpp"
#include "voxel/num.hpp"

namespace gfx::ui {

namespace {

// Rows of the 3 x 5 digits, top first; bit 4 is the left column, 2 the middle, 1 the right.
constexpr std::array<std::array<uint8_t, 5>, 10> DIGIT_ROWS = {{
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 2, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
}};
constexpr std::array<uint8_t, 3> DIGIT_COLUMN_BITS = {4, 2, 1};

// Beyond this a draw's 6n indices would no longer fit its 32-bit count.
constexpr size_t MAX_QUADS = size_t{1} << 29;

}  // namespace

UvRect tile_uv(assets::TileId tile) {
  float column = static_cast<float>(tile & 15);
  float row = static_cast<float>(tile >> 4);
  return {column / 16.0f, row / 16.0f, (column + 1.0f) / 16.0f, (row + 1.0f) / 16.0f};
}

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
    uint32_t b = static_cast<uint32_t>(4 * k);
    for (uint32_t i : {b, b + 1, b + 2, b, b + 2, b + 3}) indices.push_back(i);
  }
  return indices;
}

// --- Shapes

void QuadList::quad(float x0, float y0, float x1, float y1, UvRect uv, Color colour) {
  verts.push_back({{x0, y0}, {uv.u0, uv.v0}, colour});
  verts.push_back({{x1, y0}, {uv.u1, uv.v0}, colour});
  verts.push_back({{x1, y1}, {uv.u1, uv.v1}, colour});
  verts.push_back({{x0, y1}, {uv.u0, uv.v1}, colour});
}

void QuadList::solid(float x, float y, float w, float h, Color colour) { quad(x, y, x + w, y + h, WHITE_UV, colour); }

void QuadList::frame(float x, float y, float w, float h, float t, Color colour) {
  quad(x, y, x + w, y + t, WHITE_UV, colour);
  quad(x, y + h - t, x + w, y + h, WHITE_UV, colour);
  quad(x, y + t, x + t, y + h - t, WHITE_UV, colour);
  quad(x + w - t, y + t, x + w, y + h - t, WHITE_UV, colour);
}

void QuadList::icon(float x, float y, float size, assets::TileId tile, Color colour) {
  quad(x, y, x + size, y + size, tile_uv(tile), colour);
}

void QuadList::tile_rect(float x, float y, float w, float h, assets::TileId tile, Color colour) {
  quad(x, y, x + w, y + h, tile_uv(tile), colour);
}

float QuadList::number(float x, float y, uint32_t value, float height, Color colour) {
  float p = std::round(std::fmax(height / 5.0f, 1.0f));  // std::round rounds halves away from zero
  std::array<uint8_t, 10> digits{};
  size_t n = 0;
  do {
    digits[n++] = static_cast<uint8_t>(value % 10);
    value /= 10;
  } while (value != 0);
  float advance = 4.0f * p * static_cast<float>(n);
  quad(x - p / 2.0f, y - p / 2.0f, x + advance, y + 5.5f * p, WHITE_UV, NUMBER_BACKING);
  for (size_t k = 0; k < n; ++k) {
    const auto& rows = DIGIT_ROWS[digits[n - 1 - k]];
    float left = x + 4.0f * p * static_cast<float>(k);
    for (size_t r = 0; r < rows.size(); ++r) {
      for (size_t c = 0; c < DIGIT_COLUMN_BITS.size(); ++c) {
        if ((rows[r] & DIGIT_COLUMN_BITS[c]) == 0) continue;
        float px = left + static_cast<float>(c) * p;
        float py = y + static_cast<float>(r) * p;
        quad(px, py, px + p, py + p, WHITE_UV, colour);
      }
    }
  }
  return advance;
}

// --- GPU side

UiRenderer::UiRenderer(const gpu::Device& device, const gpu::Queue& queue, gpu::TextureFormat color_format) {
  assets::Atlas atlas = assets::build_atlas();
  AtlasTexture texture = create_atlas_texture(device, queue, atlas.pixels, assets::ATLAS_SIDE);

  uniforms = device.create_buffer(
      {.label = "ui uniforms", .size = 16, .usage = gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst});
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
  desc.primitive = {gpu::PrimitiveTopology::TriangleList, gpu::FrontFace::Ccw, gpu::CullMode::None};
  // The UI lies over everything already drawn: it neither tests nor writes depth.
  desc.depth_stencil = gpu::DepthStencilState{gpu::TextureFormat::Depth32Float, false, gpu::CompareFunction::Always};
  desc.fragment = gpu::FragmentState{shader, "fs_main", {{color_format, gpu::ALPHA_BLENDING, gpu::ColorWrite::All}}};
  pipeline = device.create_render_pipeline(desc);

  std::tie(vb, ib) = make_buffers(device, INITIAL_CAPACITY);
  capacity = INITIAL_CAPACITY;
}

std::pair<gpu::Buffer, gpu::Buffer> UiRenderer::make_buffers(const gpu::Device& device, size_t quads) {
  gpu::Buffer vertices = device.create_buffer(
      {.label = "ui vb", .size = uint64_t{quads} * 4 * sizeof(UiVertex), .usage = gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst});
  std::vector<uint32_t> pattern = quad_indices(quads);
  gpu::Buffer indices = device.create_buffer_init(
      {.label = "ui ib", .contents = std::as_bytes(std::span<const uint32_t>(pattern)), .usage = gpu::BufferUsage::Index});
  return {vertices, indices};
}

void UiRenderer::flush(const gpu::Device& device, const gpu::Queue& queue, float width, float height) {
  std::array<float, 4> screen = {width, height, 0.0f, 0.0f};
  queue.write_buffer(uniforms, 0, std::as_bytes(std::span<const float>(screen)));
  size_t quads = quad_count();
  if (quads > capacity) {
    capacity = grown_capacity(capacity, quads);
    std::tie(vb, ib) = make_buffers(device, capacity);
  }
  if (quads == 0) return;
  queue.write_buffer(vb, 0, std::as_bytes(std::span<const UiVertex>(verts.data(), quads * 4)));
}

void UiRenderer::draw(gpu::RenderPass& pass) const {
  size_t quads = quad_count();
  if (quads == 0) return;
  QV_ASSERT(quads <= capacity && "ui quads drawn without a flush");
  pass.set_pipeline(pipeline);
  pass.set_bind_group(0, bind_group);
  pass.set_vertex_buffer(0, vb);
  pass.set_index_buffer(ib, gpu::IndexFormat::Uint32);
  pass.draw_indexed(static_cast<uint32_t>(quads * 6));
}

}  // namespace gfx::ui
