// The world renderer: the GPU meshes of every meshed chunk column, drawn per column after
// a frustum test with the opaque, cutout and water pipelines, and the voxel pipelines,
// uniforms and atlas lent to the other meshes in the chunk vertex format (models, clouds,
// particles) through draw_extra. It is the chunk streamer's mesh sink. One thread only.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>

#include "gfx/camera.hpp"
#include "gfx/frustum.hpp"
#include "gfx/gpu.hpp"
#include "voxel/chunk.hpp"
#include "voxel/mesher.hpp"
#include "voxel/stream.hpp"

namespace gfx::chunk_render {

inline constexpr int MAX_RED_LIGHTS = 8;

// The voxel shader's uniform block, written whole at offset 0.
struct Uniforms {
  camera::Mat4 view_proj{};                  // projection x view
  std::array<float, 4> daylight{};           // day-night factor on sky light, elapsed seconds, 0, 0
  std::array<uint32_t, 4> red_n{};           // glow sources in use, at most 8
  std::array<std::array<float, 4>, MAX_RED_LIGHTS> red_pos{};  // x, y, z, strength; unused ones 0
};
static_assert(sizeof(Uniforms) == 224, "the voxel shader reads a 224-byte block");

// The block `prepare` writes: only the first eight lights are kept.
Uniforms make_uniforms(const camera::Mat4& view_proj, float daylight, float seconds,
                       std::span<const std::array<float, 4>> lights);

struct GpuMesh {
  gpu::Buffer vertex_buffer;  // "chunk vb"
  gpu::Buffer index_buffer;   // "chunk ib", u32
  uint32_t index_count = 0;
};

struct GpuChunk {
  std::optional<GpuMesh> opaque, cutout, water;
  camera::Vec3 min{}, max{};  // the whole 16 x 256 x 16 column
};

// None for an empty index list.
std::optional<GpuMesh> upload_mesh(const gpu::Device& device, const voxel::mesher::MeshData& mesh);

struct ChunkRenderer final : voxel::stream::MeshSink {
  gpu::RenderPipeline opaque_pipeline;  // "voxel opaque": back faces culled, depth written
  gpu::RenderPipeline cutout_pipeline;  // "voxel cutout": no culling; models and particles too
  gpu::RenderPipeline water_pipeline;   // "voxel water": alpha blended, no depth write
  gpu::RenderPipeline cloud_pipeline;   // "voxel cloud": alpha blended, front faces culled
  gpu::Buffer uniforms;                 // "voxel uniforms", 224 bytes
  gpu::BindGroup bind_group;            // "voxel bg": uniforms, atlas view, atlas sampler
  std::map<voxel::chunk::ChunkPos, GpuChunk> meshes;
  gpu::Device device;  // the streamer's uploads come without one

  // Paints and uploads its own atlas, then builds the pipelines for colour_format.
  ChunkRenderer(const gpu::Device& device, const gpu::Queue& queue, gpu::TextureFormat colour_format);

  // Replaces the column's meshes; an all-empty mesh leaves the column without an entry.
  void upload(const gpu::Device& device, int32_t cx, int32_t cz, const voxel::mesher::ChunkMesh& mesh);
  void upload(int32_t cx, int32_t cz, const voxel::mesher::ChunkMesh& mesh) override { upload(device, cx, cz, mesh); }
  void remove(int32_t cx, int32_t cz) override;
  void clear_meshes();

  // Every column that passes the frustum, in three passes: opaque, cutout, water.
  void draw(gpu::RenderPass& pass, const frustum::Frustum& frustum) const;
  // One foreign mesh (chunk vertices, u32 indices) with this renderer's bind group.
  void draw_extra(gpu::RenderPass& pass, const gpu::RenderPipeline& pipeline, const gpu::Buffer& vertex_buffer,
                  const gpu::Buffer& index_buffer, uint32_t index_count) const;
  void draw_extra_cutout(gpu::RenderPass& pass, const gpu::Buffer& vertex_buffer, const gpu::Buffer& index_buffer,
                         uint32_t index_count) const;
  void draw_extra_translucent(gpu::RenderPass& pass, const gpu::Buffer& vertex_buffer,
                              const gpu::Buffer& index_buffer, uint32_t index_count) const;

  void prepare(const gpu::Queue& queue, const camera::Mat4& view_proj, float daylight, float seconds,
               std::span<const std::array<float, 4>> lights) const;
  // The whole block, as the application and the tools write it themselves.
  void write_uniforms(const gpu::Queue& queue, const Uniforms& block) const;
};

}  // namespace gfx::chunk_render
