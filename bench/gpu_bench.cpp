// One 1280 x 720 off-screen frame through the GPU layer on the headless context: a
// heightfield the size of the screenshot's 11 x 11 meshed columns drawn with the voxel
// shader, copied to a buffer, mapped and read (goal: render and read-back within 1 s on
// the software rasteriser).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "gfx/camera.hpp"
#include "gfx/gpu.hpp"
#include "gfx/shaders/voxel.wgsl.hpp"
#include "gfx/world_pass.hpp"
#include "voxel/vec.hpp"

namespace {

namespace gpu = gfx::gpu;

// Eight tightly packed floats, 32 bytes. The pipeline's vertex layout below repeats this by hand
// (stride 32, offsets 0, 12, 20 and 24), so a field added or moved here must be changed there too.
struct ChunkVertex {
  float pos[3], uv[2], shade, light[2];
};

using Mat = gfx::camera::Mat4;

// Takes a point to look at and passes on the unit direction from the eye to it.
Mat view_proj(voxel::vec::Vec3 eye, voxel::vec::Vec3 target, float aspect) {
  const voxel::vec::Vec3 forward = voxel::vec::normalise_or_zero(voxel::vec::sub(target, eye));
  return gfx::world_pass::view_proj({eye, forward, aspect, 70.0f});
}

// Appends four vertices and six indices. The corners must come counter-clockwise as seen from
// outside, since both triangles keep that order and the pipeline culls back faces.
void push_quad(std::vector<ChunkVertex>& v, std::vector<uint32_t>& idx, std::array<std::array<float, 3>, 4> corners, int tile,
               float shade) {
  // Read before the vertices go in, so the indices start at this quad's own: the second quad gets
  // base 4 and indices 4 5 6, 4 6 7.
  uint32_t base = static_cast<uint32_t>(v.size());
  // The atlas is 16 x 16 tiles: the low four bits of tile pick the column, the rest the row. Tile
  // 18 is column 2, row 1, so u0 = 0.125 and v0 = 0.0625.
  float u0 = (tile & 15) / 16.0f, v0 = (tile >> 4) / 16.0f, d = 1 / 16.0f;
  float uvs[4][2] = {{u0, v0}, {u0 + d, v0}, {u0 + d, v0 + d}, {u0, v0 + d}};
  for (int i = 0; i < 4; ++i) v.push_back({{corners[i][0], corners[i][1], corners[i][2]}, {uvs[i][0], uvs[i][1]}, shade, {1, 0}});
  for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(base + i);
}

void BM_OffscreenFrame1280x720(benchmark::State& state) {
  auto adapter = gpu::Instance::create().request_adapter({});
  // SkipWithError only marks the run as failed, so the return is needed to keep from reading an
  // adapter that is not there.
  if (std::holds_alternative<gpu::Error>(adapter)) {
    state.SkipWithError("no GPU adapter");
    return;
  }
  auto dq = std::get<gpu::DeviceAndQueue>(std::get<gpu::Adapter>(adapter).request_device({.label = "bench device"}));
  const gpu::Device& device = dq.device;
  const gpu::Queue& queue = dq.queue;

  std::vector<uint8_t> atlas(256 * 256 * 4);
  // Repeatable noise from bits 24 to 31 of the product (byte 1 becomes 158), with each fourth
  // byte, the alpha, at 255 so that texels are opaque.
  for (size_t i = 0; i < atlas.size(); ++i) atlas[i] = (i % 4 == 3) ? 255 : static_cast<uint8_t>((i * 2654435761u) >> 24);
  gpu::Texture tex = device.create_texture({.label = "atlas",
                                            .size = {256, 256, 1},
                                            .format = gpu::TextureFormat::Rgba8UnormSrgb,
                                            .usage = gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst});
  queue.write_texture({tex}, std::as_bytes(std::span(atlas)), {0, 1024, 256}, {256, 256, 1});
  gpu::Sampler sampler = device.create_sampler({.label = "atlas sampler"});
  // 224 bytes are the 56 floats of u, written whole each frame; the two sizes must change
  // together.
  gpu::Buffer uniforms = device.create_buffer({.label = "voxel uniforms", .size = 224, .usage = gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst});
  gpu::BindGroupLayout bgl = device.create_bind_group_layout(
      {.label = "voxel bgl",
       .entries = {{0, gpu::ShaderStage::Vertex | gpu::ShaderStage::Fragment, gpu::BufferBindingLayout{}},
                   {1, gpu::ShaderStage::Fragment, gpu::TextureBindingLayout{}},
                   {2, gpu::ShaderStage::Fragment, gpu::SamplerBindingLayout{}}}});
  gpu::BindGroup bg = device.create_bind_group(
      {.label = "voxel bg", .layout = bgl, .entries = {{0, gpu::BufferBinding{uniforms}}, {1, tex.create_view()}, {2, sampler}}});
  gpu::ShaderModule module = device.create_shader_module({.label = "voxel shader", .wgsl = gfx::shaders::VOXEL_WGSL});
  gpu::RenderPipelineDescriptor d;
  d.label = "voxel opaque";
  d.layout = device.create_pipeline_layout({.label = "voxel pl", .bind_group_layouts = {bgl}});
  d.vertex = {module,
              "vs_main",
              {{32,
                gpu::VertexStepMode::Vertex,
                {{gpu::VertexFormat::Float32x3, 0, 0},
                 {gpu::VertexFormat::Float32x2, 12, 1},
                 {gpu::VertexFormat::Float32, 20, 2},
                 {gpu::VertexFormat::Float32x2, 24, 3}}}}};
  // With back faces culled, a quad wound the wrong way would vanish from the image.
  d.primitive = {gpu::PrimitiveTopology::TriangleList, gpu::FrontFace::Ccw, gpu::CullMode::Back};
  // This depth format and the colour format in the next line must match the attachments created
  // further down.
  d.depth_stencil = gpu::DepthStencilState{gpu::TextureFormat::Depth32Float, true, gpu::CompareFunction::Less};
  d.fragment = gpu::FragmentState{module, "fs_main", {{gpu::TextureFormat::Rgba8UnormSrgb}}};
  gpu::RenderPipeline pipeline = device.create_render_pipeline(d);

  // A stepped heightfield over 176 x 176 blocks with its exposed sides, counter-clockwise from outside.
  std::vector<ChunkVertex> verts;
  // 32-bit because the 30,976 top faces alone use 123,904 vertices, more than 16-bit indices can
  // reach.
  std::vector<uint32_t> indices;
  // Whole numbers from 93 to 107, so the side loops below can step by one block and land exactly
  // on the top.
  auto height = [](int x, int z) { return std::floor(100 + 4 * std::sin(x * 0.11f) + 3 * std::cos(z * 0.07f + x * 0.03f)); };
  for (int z = -80; z < 96; ++z) {
    for (int x = -80; x < 96; ++x) {
      float y = height(x, z) + 1, fx = float(x), fz = float(z);
      push_quad(verts, indices, {{{fx, y, fz}, {fx, y, fz + 1}, {fx + 1, y, fz + 1}, {fx + 1, y, fz}}}, 0, 1.0f);
      float east = height(x + 1, z) + 1;
      // One quad for each block this column stands above its east neighbour: tops at 104 and 102
      // give two, an equal or higher neighbour none. Sides are built only to the east and south,
      // the ones turned to a camera looking towards negative x and z.
      for (float yy = east; yy < y; ++yy)
        push_quad(verts, indices, {{{fx + 1, yy + 1, fz + 1}, {fx + 1, yy, fz + 1}, {fx + 1, yy, fz}, {fx + 1, yy + 1, fz}}}, 2, 0.8f);
      float south = height(x, z + 1) + 1;
      for (float yy = south; yy < y; ++yy)
        push_quad(verts, indices, {{{fx, yy + 1, fz + 1}, {fx, yy, fz + 1}, {fx + 1, yy, fz + 1}, {fx + 1, yy + 1, fz + 1}}}, 2, 0.9f);
    }
  }
  gpu::Buffer vb = device.create_buffer_init({.label = "chunk vb", .contents = std::as_bytes(std::span(verts)), .usage = gpu::BufferUsage::Vertex});
  gpu::Buffer ib = device.create_buffer_init({.label = "chunk ib", .contents = std::as_bytes(std::span(indices)), .usage = gpu::BufferUsage::Index});

  constexpr uint32_t W = 1280, H = 720;
  gpu::Texture color = device.create_texture({.label = "offscreen color",
                                              .size = {W, H, 1},
                                              .format = gpu::TextureFormat::Rgba8UnormSrgb,
                                              .usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc});
  gpu::Texture depth = device.create_texture(
      {.label = "offscreen depth", .size = {W, H, 1}, .format = gpu::TextureFormat::Depth32Float, .usage = gpu::TextureUsage::RenderAttachment});
  // Rows are packed without padding: 1280 * 4 = 5120 bytes, a multiple of the 256 that a
  // texture-to-buffer copy needs. Another width may need padded rows here, in the copy and in
  // pixels.
  gpu::Buffer readback = device.create_buffer({.label = "readback", .size = W * 4 * H, .usage = gpu::BufferUsage::MapRead | gpu::BufferUsage::CopyDst});
  std::vector<std::byte> pixels(W * 4 * H);

  std::array<float, 56> u{};
  // The cast keeps the aspect at about 1.78; integer division would give 1.
  Mat vp = view_proj({17, 107.5f, 15}, {7, 102.5f, 3.5f}, float(W) / H);
  // The matrix fills the first 16 floats, so the single values start at index 16; those not set
  // stay zero.
  std::memcpy(u.data(), vp.data(), 64);
  u[16] = 1.0f;
  u[17] = 1.4f;
  for (auto _ : state) {
    queue.write_buffer(uniforms, 0, std::as_bytes(std::span(u)));
    gpu::CommandEncoder encoder = device.create_command_encoder("frame");
    {
      // The enclosing braces end the pass's life before the encoder records the copy, which it
      // cannot do while a pass is open.
      gpu::RenderPassDescriptor pd;
      pd.label = "screenshot pass";
      // Store keeps the drawn pixels for the copy that follows; Clear keeps one iteration's image
      // out of the next.
      pd.color_attachments.push_back({color.create_view(), gpu::LoadOp::Clear, {0.32, 0.63, 0.92, 1.0}, gpu::StoreOp::Store});
      pd.depth_stencil_attachment = gpu::RenderPassDepthAttachment{depth.create_view()};
      gpu::RenderPass pass = encoder.begin_render_pass(pd);
      pass.set_pipeline(pipeline);
      pass.set_bind_group(0, bg);
      pass.set_vertex_buffer(0, vb);
      pass.set_index_buffer(ib, gpu::IndexFormat::Uint32);
      pass.draw_indexed(static_cast<uint32_t>(indices.size()));
    }
    encoder.copy_texture_to_buffer({color}, {readback, {0, W * 4, H}}, {W, H, 1});
    queue.submit({encoder.finish()});
    bool mapped = false;
    readback.map_async(gpu::MapMode::Read, 0, readback.size(), [&](bool ok) { mapped = ok; });
    // The map callback has to run in here, as mapped is read straight after.
    device.poll(true);
    if (auto range = readback.get_mapped_range(0, readback.size()); mapped && range) std::memcpy(pixels.data(), range->data(), range->size());
    // A buffer that is still mapped cannot be the target of the next iteration's copy.
    readback.unmap();
    benchmark::DoNotOptimize(pixels.data());
  }
  // Six indices make one quad, so this reports the mesh size behind the measured time.
  state.counters["quads"] = static_cast<double>(indices.size() / 6);
}
BENCHMARK(BM_OffscreenFrame1280x720)->Unit(benchmark::kMillisecond);

}  // namespace
