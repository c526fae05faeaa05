/*
 * Keeps the GPU meshes of chunks by chunk position and draws them with one shader, one uniform
 * buffer and one bind group. upload splits a chunk into opaque, cutout and water parts, and draw
 * culls chunks by their boxes and then makes one pass over the survivors for each part. The
 * draw_extra calls lend the same bindings to meshes owned by the caller. prepare fills the
 * uniforms that all these draws read, so it has to run before the frame is submitted.
 */
#include "gfx/chunk_render.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "assets/paint.hpp"
#include "gfx/mod.hpp"
#include "gfx/shaders/voxel.wgsl.hpp"

namespace gfx::chunk_render {

namespace {

// The settings in which the four pipelines differ; make_pipeline gives them the same shader,
// vertex layout and depth test.
struct PipelineStyle {
  const char* label;
  bool blend;
  bool depth_write;
  gpu::CullMode cull;
};
constexpr PipelineStyle kOpaqueStyle{"voxel opaque", false, true, gpu::CullMode::Back};
// Without culling, a face is visible from both sides, while depth is still written as for opaque
// blocks.
constexpr PipelineStyle kCutoutStyle{"voxel cutout", false, true, gpu::CullMode::None};
// Water is tested against the depth buffer but leaves it unchanged, so a water surface does not
// hide what is drawn behind it later.
constexpr PipelineStyle kWaterStyle{"voxel water", true, false, gpu::CullMode::None};
// The model boxes run clockwise, so culling front faces keeps a cloud's outer sides.
constexpr PipelineStyle kCloudStyle{"voxel cloud", true, false, gpu::CullMode::Front};

// The attribute offsets follow from the sizes before them: three floats end at 12, two more at 20
// and one more at 24. They must match ChunkVertex and the shader's locations 0..3, so a change to
// the vertex has to be made in all three places.
gpu::RenderPipeline make_pipeline(const gpu::Device& device, const gpu::PipelineLayout& layout,
                                  const gpu::ShaderModule& module, gpu::TextureFormat colour_format,
                                  const PipelineStyle& style) {
  gpu::RenderPipelineDescriptor d;
  d.label = style.label;
  d.layout = layout;
  d.vertex = {module,
              "vs_main",
              {{sizeof(voxel::mesher::ChunkVertex),
                gpu::VertexStepMode::Vertex,
                {{gpu::VertexFormat::Float32x3, 0, 0},
                 {gpu::VertexFormat::Float32x2, 12, 1},
                 {gpu::VertexFormat::Float32, 20, 2},
                 {gpu::VertexFormat::Float32x2, 24, 3}}}}};
  d.primitive = {gpu::PrimitiveTopology::TriangleList, gpu::FrontFace::Ccw, style.cull};
  // The render pass must supply a depth attachment of this same format, and one sample per pixel
  // to agree with the multisample state below.
  d.depth_stencil = gpu::DepthStencilState{gpu::TextureFormat::Depth32Float, style.depth_write, gpu::CompareFunction::Less};
  d.multisample = {1, ~0u, false};
  gpu::ColorTargetState target{colour_format, std::nullopt, gpu::ColorWrite::All};
  if (style.blend) target.blend = gpu::ALPHA_BLENDING;
  d.fragment = gpu::FragmentState{module, "fs_main", {target}};
  return device.create_render_pipeline(d);
}

// Expects the pipeline and bind group to be set on the pass already; it binds only the mesh's own
// buffers.
void draw_list(gpu::RenderPass& pass, const GpuMesh& mesh) {
  pass.set_vertex_buffer(0, mesh.vertex_buffer);
  pass.set_index_buffer(mesh.index_buffer, gpu::IndexFormat::Uint32);
  pass.draw_indexed(mesh.index_count, 1, 0, 0, 0);
}

}  // namespace

Uniforms make_uniforms(const camera::Mat4& view_proj, float daylight, float seconds,
                       std::span<const std::array<float, 4>> lights) {
  Uniforms u;
  u.view_proj = view_proj;
  u.daylight = {daylight, seconds, 0, 0};
  // Lights past MAX_RED_LIGHTS are dropped, which keeps the loop inside the fixed array. The
  // shader gets the count in red_n, since unused entries carry no mark of their own.
  const size_t n = std::min(lights.size(), size_t{MAX_RED_LIGHTS});
  u.red_n = {static_cast<uint32_t>(n), 0, 0, 0};
  for (size_t i = 0; i < n; ++i) u.red_pos[i] = lights[i];
  return u;
}

std::optional<GpuMesh> upload_mesh(const gpu::Device& device, const voxel::mesher::MeshData& mesh) {
  // An empty part gets no buffers at all, and draw skips it by testing the optional.
  if (mesh.indices.empty()) return std::nullopt;
  GpuMesh out;
  out.vertex_buffer = device.create_buffer_init({.label = "chunk vb",
                                                 .contents = std::as_bytes(std::span(mesh.verts)),
                                                 .usage = gpu::BufferUsage::Vertex});
  out.index_buffer = device.create_buffer_init({.label = "chunk ib",
                                                .contents = std::as_bytes(std::span(mesh.indices)),
                                                .usage = gpu::BufferUsage::Index});
  out.index_count = static_cast<uint32_t>(mesh.indices.size());
  return out;
}

ChunkRenderer::ChunkRenderer(const gpu::Device& dev, const gpu::Queue& queue, gpu::TextureFormat colour_format)
    : device(dev) {
  const assets::Atlas atlas = assets::build_atlas();
  const AtlasTexture atlas_texture = create_atlas_texture(device, queue, atlas.pixels, 256);

  // CopyDst is what permits write_uniforms to refill this buffer through the queue.
  uniforms = device.create_buffer(
      {.label = "voxel uniforms", .size = sizeof(Uniforms), .usage = gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst});

  // The binding numbers 0, 1 and 2 have to agree between this layout, the bind group below and the
  // shader. Only the uniforms are visible to the vertex stage too.
  const gpu::BindGroupLayout layout = device.create_bind_group_layout(
      {.label = "voxel bgl",
       .entries = {{0, gpu::ShaderStage::Vertex | gpu::ShaderStage::Fragment, gpu::BufferBindingLayout{}},
                   {1, gpu::ShaderStage::Fragment, gpu::TextureBindingLayout{}},
                   {2, gpu::ShaderStage::Fragment, gpu::SamplerBindingLayout{}}}});
  bind_group = device.create_bind_group({.label = "voxel bg",
                                         .layout = layout,
                                         .entries = {{0, gpu::BufferBinding{uniforms}},
                                                     {1, atlas_texture.view},
                                                     {2, atlas_texture.sampler}}});

  const gpu::ShaderModule module = device.create_shader_module({.label = "voxel shader", .wgsl = shaders::VOXEL_WGSL});
  const gpu::PipelineLayout pipeline_layout =
      device.create_pipeline_layout({.label = "voxel pl", .bind_group_layouts = {layout}});
  // The colour format is fixed into each pipeline, so drawing to a target of another format takes
  // a new ChunkRenderer.
  opaque_pipeline = make_pipeline(device, pipeline_layout, module, colour_format, kOpaqueStyle);
  cutout_pipeline = make_pipeline(device, pipeline_layout, module, colour_format, kCutoutStyle);
  water_pipeline = make_pipeline(device, pipeline_layout, module, colour_format, kWaterStyle);
  cloud_pipeline = make_pipeline(device, pipeline_layout, module, colour_format, kCloudStyle);
}

void ChunkRenderer::upload(const gpu::Device& dev, int32_t cx, int32_t cz, const voxel::mesher::ChunkMesh& mesh) {
  GpuChunk chunk;
  chunk.opaque = upload_mesh(dev, mesh.opaque);
  chunk.cutout = upload_mesh(dev, mesh.cutout);
  chunk.water = upload_mesh(dev, mesh.water);
  // Chunk coordinates become block coordinates: cx = -1 covers x from -16 to 0. The box spans the
  // full height of 256 whatever the mesh holds, so culling never depends on the contents.
  const float x0 = 16.0f * static_cast<float>(cx), z0 = 16.0f * static_cast<float>(cz);
  chunk.min = {x0, 0, z0};
  chunk.max = {x0 + 16, 256, z0 + 16};
  const voxel::chunk::ChunkPos key{cx, cz};
  // A chunk remeshed to nothing must also lose its old entry, or the earlier mesh would go on
  // being drawn.
  if (!chunk.opaque && !chunk.cutout && !chunk.water) {
    meshes.erase(key);
    return;
  }
  meshes.insert_or_assign(key, std::move(chunk));
}

void ChunkRenderer::remove(int32_t cx, int32_t cz) { meshes.erase(voxel::chunk::ChunkPos{cx, cz}); }

void ChunkRenderer::clear_meshes() { meshes.clear(); }

// Opaque parts go first and fill the depth buffer, then cutout, and water last so that it blends
// over what is already there. The bind group is set once because the pipelines share one layout.
void ChunkRenderer::draw(gpu::RenderPass& pass, const frustum::Frustum& frustum) const {
  pass.set_bind_group(0, bind_group);
  // Culling runs once and serves all three passes. The pointers stay valid because nothing changes
  // meshes during the draw.
  std::vector<const GpuChunk*> visible;
  visible.reserve(meshes.size());
  for (const auto& [pos, chunk] : meshes) {
    if (frustum.box_visible(chunk.min, chunk.max)) visible.push_back(&chunk);
  }
  pass.set_pipeline(opaque_pipeline);
  for (const GpuChunk* chunk : visible) {
    if (chunk->opaque) draw_list(pass, *chunk->opaque);
  }
  pass.set_pipeline(cutout_pipeline);
  for (const GpuChunk* chunk : visible) {
    if (chunk->cutout) draw_list(pass, *chunk->cutout);
  }
  pass.set_pipeline(water_pipeline);
  for (const GpuChunk* chunk : visible) {
    if (chunk->water) draw_list(pass, *chunk->water);
  }
}

void ChunkRenderer::draw_extra(gpu::RenderPass& pass, const gpu::RenderPipeline& pipeline,
                               const gpu::Buffer& vertex_buffer, const gpu::Buffer& index_buffer,
                               uint32_t index_count) const {
  // Returns before touching the pass, so an empty mesh leaves its pipeline and bindings as they
  // were.
  if (index_count == 0) return;
  pass.set_pipeline(pipeline);
  // Set again here so that this works whether or not draw has run on the pass. The pipeline is
  // left changed afterwards.
  pass.set_bind_group(0, bind_group);
  draw_list(pass, GpuMesh{vertex_buffer, index_buffer, index_count});
}

void ChunkRenderer::draw_extra_cutout(gpu::RenderPass& pass, const gpu::Buffer& vertex_buffer,
                                      const gpu::Buffer& index_buffer, uint32_t index_count) const {
  draw_extra(pass, cutout_pipeline, vertex_buffer, index_buffer, index_count);
}

void ChunkRenderer::draw_extra_translucent(gpu::RenderPass& pass, const gpu::Buffer& vertex_buffer,
                                           const gpu::Buffer& index_buffer, uint32_t index_count) const {
  // The cloud pipeline culls front faces, so meshes given here need clockwise boxes like the
  // clouds; counter-clockwise ones would show their inner sides.
  draw_extra(pass, cloud_pipeline, vertex_buffer, index_buffer, index_count);
}

void ChunkRenderer::prepare(const gpu::Queue& queue, const camera::Mat4& view_proj, float daylight, float seconds,
                            std::span<const std::array<float, 4>> lights) const {
  // There is a single uniform buffer, and queue writes land before the commands submitted after
  // them. Calling this twice before one submit would therefore give every draw in it the second
  // set of values.
  write_uniforms(queue, make_uniforms(view_proj, daylight, seconds, lights));
}

void ChunkRenderer::write_uniforms(const gpu::Queue& queue, const Uniforms& block) const {
  // The struct is copied byte for byte, so the layout of Uniforms must match the shader's block,
  // padding included.
  queue.write_buffer(uniforms, 0, std::as_bytes(std::span(&block, 1)));
}

}  // namespace gfx::chunk_render
