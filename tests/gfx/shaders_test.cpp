// The program's three shaders drawn through the GPU layer with their pipelines'
// settings: the voxel lighting, the cloud-tile alpha rule, the ui pixel mapping and
// the line colour.
#include <gtest/gtest.h>

#include <array>

#include "gfx/shaders/lines.wgsl.hpp"
#include "gfx/shaders/ui.wgsl.hpp"
#include "gfx/shaders/voxel.wgsl.hpp"
#include "gpu_fixture.hpp"

namespace {

using namespace gfx_test;

struct Atlas {
  gpu::TextureView view;
  gpu::Sampler sampler;
};

// A 256 x 256 atlas of one texel value.
Atlas solid_atlas(const HeadlessGpu& g, std::array<uint8_t, 4> texel) {
  std::vector<uint8_t> pixels(256 * 256 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = texel[i % 4];
  // The sRGB format makes the shader read linear colour. Alpha is not converted, so a byte of 51
  // arrives as exactly 51 / 255 = 0.2.
  gpu::Texture tex = g.device.create_texture({.label = "atlas",
                                              .size = {256, 256, 1},
                                              .format = gpu::TextureFormat::Rgba8UnormSrgb,
                                              .usage = gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst});
  g.queue.write_texture({tex}, bytes_of(pixels), {0, 256 * 4, 256}, {256, 256, 1});
  return {tex.create_view(), g.device.create_sampler({.label = "atlas sampler"})};
}

// Bindings 0, 1 and 2 are the uniforms, the atlas and its sampler, for both the voxel and the ui
// shader. Only the stages that may read the uniforms differ, so the caller passes them.
gpu::BindGroupLayout atlas_layout(const HeadlessGpu& g, uint32_t uniform_visibility) {
  return g.device.create_bind_group_layout({.label = "bgl",
                                            .entries = {{0, uniform_visibility, gpu::BufferBindingLayout{}},
                                                        {1, gpu::ShaderStage::Fragment, gpu::TextureBindingLayout{}},
                                                        {2, gpu::ShaderStage::Fragment, gpu::SamplerBindingLayout{}}}});
}

// The byte layout is repeated in the pipeline's attributes: position at 0, uv at 12, shade at 20,
// light at 24. A change here has to be made there too, and in the stride of 32.
struct ShaderChunkVertex {
  float pos[3], uv[2], shade, light[2];
};
static_assert(sizeof(ShaderChunkVertex) == 32);

// The block is copied to the GPU as raw bytes. Each member is a multiple of 16 bytes, 64 + 16 + 16
// + 128 = 224, so it needs no padding to match a uniform block.
struct VoxelUniforms {
  float view_proj[16];
  float daylight[4];
  uint32_t red_n[4];
  float red_pos[8][4];
};
static_assert(sizeof(VoxelUniforms) == 224);

struct Voxel {
  gpu::RenderPipeline pipeline;
  gpu::Buffer uniforms;
  gpu::BindGroup group;
};

// Blending, depth writes and culling are left to the caller, so the same shader can be tested as
// solid geometry and as blended clouds.
Voxel voxel_pipeline(const HeadlessGpu& g, const Atlas& atlas, std::optional<gpu::BlendState> blend, bool depth_write,
                     gpu::CullMode cull) {
  gpu::BindGroupLayout bgl = atlas_layout(g, gpu::ShaderStage::Vertex | gpu::ShaderStage::Fragment);
  Voxel v;
  v.uniforms = g.device.create_buffer({.label = "voxel uniforms", .size = 224, .usage = gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst});
  v.group = g.device.create_bind_group(
      {.label = "voxel bg", .layout = bgl, .entries = {{0, gpu::BufferBinding{v.uniforms}}, {1, atlas.view}, {2, atlas.sampler}}});
  gpu::ShaderModule module = g.device.create_shader_module({.label = "voxel shader", .wgsl = gfx::shaders::VOXEL_WGSL});
  // A fatal assertion needs a function that returns void, so this one only records the failure and
  // goes on.
  EXPECT_FALSE(module.error()) << module.error().value_or("");
  gpu::RenderPipelineDescriptor d;
  d.label = "voxel";
  d.layout = g.device.create_pipeline_layout({.label = "voxel pl", .bind_group_layouts = {bgl}});
  d.vertex = {module,
              "vs_main",
              {{32,
                gpu::VertexStepMode::Vertex,
                {{gpu::VertexFormat::Float32x3, 0, 0},
                 {gpu::VertexFormat::Float32x2, 12, 1},
                 {gpu::VertexFormat::Float32, 20, 2},
                 {gpu::VertexFormat::Float32x2, 24, 3}}}}};
  d.primitive = {gpu::PrimitiveTopology::TriangleList, gpu::FrontFace::Ccw, cull};
  // The quad is drawn at depth 0.5 and must be nearer than what the target was cleared to.
  d.depth_stencil = gpu::DepthStencilState{gpu::TextureFormat::Depth32Float, depth_write, gpu::CompareFunction::Less};
  d.fragment = gpu::FragmentState{module, "fs_main", {{gpu::TextureFormat::Rgba8UnormSrgb, blend}}};
  v.pipeline = g.device.create_render_pipeline(d);
  return v;
}

// One quad over the whole target in clip space, every vertex at the same atlas point.
std::vector<uint8_t> draw_voxel_quad(const HeadlessGpu& g, const Voxel& v, std::array<float, 2> uv, float shade,
                                     std::array<float, 2> light, float daylight) {
  // Everything not set below stays zero, so red_n is zero and red_pos holds no positions.
  VoxelUniforms u{};
  // Elements 0, 5, 10 and 15 are the diagonal, which makes an identity matrix: the vertex
  // positions are clip positions already.
  for (int i = 0; i < 4; ++i) u.view_proj[i * 5] = 1.0f;
  u.daylight[0] = daylight;
  u.daylight[1] = 1.4f;
  g.queue.write_buffer(v.uniforms, 0, std::as_bytes(std::span(&u, 1)));
  std::vector<ShaderChunkVertex> verts;
  for (auto [x, y] : {std::pair{-1.f, -1.f}, {1.f, -1.f}, {1.f, 1.f}, {-1.f, 1.f}})
    verts.push_back({{x, y, 0.5f}, {uv[0], uv[1]}, shade, {light[0], light[1]}});
  // Both triangles run counter-clockwise with y up, which is the front face of the pipeline. The
  // other direction would be culled when the caller asks for back-face culling.
  std::vector<uint32_t> indices = {0, 1, 2, 0, 2, 3};
  auto vb = g.device.create_buffer_init({.label = "chunk vb", .contents = bytes_of(verts), .usage = gpu::BufferUsage::Vertex});
  auto ib = g.device.create_buffer_init({.label = "chunk ib", .contents = bytes_of(indices), .usage = gpu::BufferUsage::Index});
  Target t = make_target(g, 8, 8);
  gpu::CommandEncoder encoder = g.device.create_command_encoder();
  {
    // The inner scope ends the pass before read_back takes the encoder; commands cannot be
    // finished while a pass is still open.
    gpu::RenderPass pass = encoder.begin_render_pass(pass_desc(t, {0, 0, 0, 1}));
    pass.set_pipeline(v.pipeline);
    pass.set_bind_group(0, v.group);
    pass.set_vertex_buffer(0, vb);
    pass.set_index_buffer(ib, gpu::IndexFormat::Uint32);
    pass.draw_indexed(6);
  }
  return read_back(g, t, encoder);
}

TEST(VoxelShader, LightsTexelsBySkyAndTorch) {
  HeadlessGpu& g = headless();
  Atlas white = solid_atlas(g, {255, 255, 255, 255});
  Voxel v = voxel_pipeline(g, white, std::nullopt, true, gpu::CullMode::Back);
  std::array<float, 2> plain_tile = {4.5f / 16, 4.5f / 16};  // tile 68: neither ore nor cloud
  struct Case {
    // The last value is the expected linear colour. The target stores sRGB, so it goes through
    // srgb_byte before it is compared with the pixel.
    float shade, sky, torch, daylight, linear;
  } cases[] = {
      {1.0f, 1.0f, 0.0f, 1.0f, 1.0f},     {0.8f, 1.0f, 0.0f, 1.0f, 0.8f},
      {1.0f, 0.5f, 0.0f, 1.0f, 0.0625f},  // sky^4
      {1.0f, 1.0f, 0.0f, 0.5f, 0.0625f},  // the day-night factor scales the sky light
      {1.0f, 0.0f, 0.5f, 1.0f, 0.125f},   // torch^3
      {1.0f, 0.0f, 0.0f, 1.0f, 0.012f},   // never fully black
  };
  // The day-night factor is applied before the fourth power: a sky of 1 at half daylight gives
  // 0.5^4 = 0.0625, the same as half sky at full daylight. Applied afterwards it would give 0.5.
  for (const Case& c : cases) {
    auto img = draw_voxel_quad(g, v, plain_tile, c.shade, {c.sky, c.torch}, c.daylight);
    // One pixel in the middle is enough, since the quad covers the whole 8 x 8 target with a
    // single colour.
    Rgba p = pixel(img, 8, 4, 4);
    // One step of tolerance allows for rounding in the power and in the sRGB encoding.
    EXPECT_NEAR(p.r, srgb_byte(c.linear), 1) << "shade " << c.shade << " sky " << c.sky << " torch " << c.torch;
    EXPECT_EQ(p.r, p.g);
    EXPECT_EQ(p.a, 255);
  }
}

TEST(VoxelShader, CloudTilesKeepFaintTexelsOthersDiscardThem) {
  HeadlessGpu& g = headless();
  Atlas faint = solid_atlas(g, {255, 255, 255, 51});  // alpha 0.2
  // Blended, without depth writes or culling, unlike the solid setup of the test before.
  Voxel v = voxel_pipeline(g, faint, gpu::ALPHA_BLENDING, false, gpu::CullMode::None);
  struct Case {
    int tile;
    bool drawn;
  } cases[] = {{162, true}, {165, true}, {68, false}, {163, false}, {0, false}};
  // Tile 163 lies between the two cloud tiles and is still discarded, so the rule goes by single
  // tile numbers and not by a range.
  for (const Case& c : cases) {
    // The centre of the tile, away from its edges. Tile 162 is column 2 and row 10, so uv is 2.5 /
    // 16 and 10.5 / 16.
    std::array<float, 2> uv = {((c.tile & 15) + 0.5f) / 16, ((c.tile >> 4) + 0.5f) / 16};
    auto img = draw_voxel_quad(g, v, uv, 1.0f, {1.0f, 0.0f}, 1.0f);
    // Light and shade are full, so white at alpha 0.2 over black blends to a linear 0.2. A
    // discarded texel leaves the clear colour, exactly 0.
    EXPECT_EQ(pixel(img, 8, 4, 4).r, c.drawn ? srgb_byte(0.2) : 0) << "tile " << c.tile;
  }
}

// Position at 0, uv at 8 and colour at 16, 32 bytes in all; the attributes of the pipeline below
// repeat these offsets.
struct ShaderUiVertex {
  float pos[2], uv[2], color[4];
};

TEST(UiShader, QuadCoversItsPixelsWithTheExactColour) {
  HeadlessGpu& g = headless();
  // sRGB texels decode and encode back to the same bytes: an untinted quad shows them exactly.
  Atlas white = solid_atlas(g, {200, 100, 50, 255});
  gpu::BindGroupLayout bgl = atlas_layout(g, gpu::ShaderStage::Vertex);
  // Width and height of the target, filled up to 16 bytes. They must equal the size given to
  // make_target below, or one unit of position would no longer be one pixel.
  std::array<float, 4> screen = {32, 16, 0, 0};
  gpu::Buffer ub = g.device.create_buffer_init({.label = "ui uniforms",
                                                .contents = std::as_bytes(std::span(screen)),
                                                .usage = gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst});
  gpu::BindGroup bg = g.device.create_bind_group(
      {.label = "ui bg", .layout = bgl, .entries = {{0, gpu::BufferBinding{ub}}, {1, white.view}, {2, white.sampler}}});
  gpu::ShaderModule module = g.device.create_shader_module({.label = "ui shader", .wgsl = gfx::shaders::UI_WGSL});
  ASSERT_FALSE(module.error()) << *module.error();
  gpu::RenderPipelineDescriptor d;
  d.label = "ui pipeline";
  d.layout = g.device.create_pipeline_layout({.label = "ui pl", .bind_group_layouts = {bgl}});
  d.vertex = {module,
              "vs_main",
              {{32,
                gpu::VertexStepMode::Vertex,
                {{gpu::VertexFormat::Float32x2, 0, 0}, {gpu::VertexFormat::Float32x2, 8, 1}, {gpu::VertexFormat::Float32x4, 16, 2}}}}};
  // No depth test and no depth writes: whatever is drawn later lies on top, so the order of the
  // quads decides.
  d.depth_stencil = gpu::DepthStencilState{gpu::TextureFormat::Depth32Float, false, gpu::CompareFunction::Always};
  d.fragment = gpu::FragmentState{module, "fs_main", {{gpu::TextureFormat::Rgba8UnormSrgb, gpu::ALPHA_BLENDING}}};
  gpu::RenderPipeline pipeline = g.device.create_render_pipeline(d);

  // Quads in surface pixels, y down, in the order top-left, top-right, bottom-right, bottom-left.
  auto quad = [](float x0, float y0, float x1, float y1, std::array<float, 4> c) {
    std::vector<ShaderUiVertex> v;
    for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}})
      v.push_back({{x, y}, {0.65f, 0.2125f}, {c[0], c[1], c[2], c[3]}});
    return v;
  };
  // White tint at full alpha leaves the texel unchanged, which is what allows an exact comparison
  // of the colour.
  std::vector<ShaderUiVertex> verts = quad(8, 4, 24, 12, {1.0f, 1.0f, 1.0f, 1.0f});
  // It covers the whole target and comes last. Blended instead of discarded, it would raise the
  // black pixels to about 9 in red, which the exact comparison with 0 would catch.
  auto invisible = quad(0, 0, 32, 16, {1, 1, 1, 0.005f});  // below the 0.01 alpha cut: discarded
  verts.insert(verts.end(), invisible.begin(), invisible.end());
  std::vector<uint32_t> indices;
  // The second quad's vertices start at 4, so its indices are 4, 5, 6, 4, 6, 7.
  for (uint32_t k = 0; k < 2; ++k)
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(4 * k + i);
  auto vb = g.device.create_buffer_init({.label = "ui vb", .contents = bytes_of(verts), .usage = gpu::BufferUsage::Vertex});
  auto ib = g.device.create_buffer_init({.label = "ui ib", .contents = bytes_of(indices), .usage = gpu::BufferUsage::Index});
  Target t = make_target(g, 32, 16);
  gpu::CommandEncoder encoder = g.device.create_command_encoder();
  {
    gpu::RenderPass pass = encoder.begin_render_pass(pass_desc(t, {0, 0, 0, 1}));
    pass.set_pipeline(pipeline);
    pass.set_bind_group(0, bg);
    pass.set_vertex_buffer(0, vb);
    pass.set_index_buffer(ib, gpu::IndexFormat::Uint32);
    pass.draw_indexed(12);
  }
  auto img = read_back(g, t, encoder);
  for (uint32_t y = 0; y < t.height; ++y) {
    for (uint32_t x = 0; x < t.width; ++x) {
      // A pixel is covered when its centre is. Column 8 has its centre at 8.5, inside the quad,
      // and column 24 at 24.5, outside, so the right and bottom edges are excluded.
      bool inside = x >= 8 && x < 24 && y >= 4 && y < 12;
      Rgba p = pixel(img, t.width, x, y);
      Rgba want = inside ? Rgba{200, 100, 50, 255} : Rgba{0, 0, 0, 255};
      // Stops at the first wrong pixel; a shifted quad would otherwise report a long list of
      // failures.
      ASSERT_EQ(std::tie(p.r, p.g, p.b, p.a), std::tie(want.r, want.g, want.b, want.a)) << "x=" << x << " y=" << y;
    }
  }
}

TEST(LinesShader, DrawsItsUniformColourBlended) {
  HeadlessGpu& g = headless();
  gpu::BindGroupLayout bgl = g.device.create_bind_group_layout(
      {.label = "lines bgl", .entries = {{0, gpu::ShaderStage::Vertex | gpu::ShaderStage::Fragment, gpu::BufferBindingLayout{}}}});
  // A 4 x 4 identity matrix followed by the colour, white at alpha 0.85: 20 floats, 80 bytes.
  std::array<float, 20> block = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0.85f};
  gpu::Buffer ub = g.device.create_buffer_init({.label = "lines ub",
                                                .contents = std::as_bytes(std::span(block)),
                                                .usage = gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst});
  gpu::BindGroup bg = g.device.create_bind_group({.label = "lines bg", .layout = bgl, .entries = {{0, gpu::BufferBinding{ub}}}});
  gpu::ShaderModule module = g.device.create_shader_module({.label = "lines shader", .wgsl = gfx::shaders::LINES_WGSL});
  ASSERT_FALSE(module.error()) << *module.error();
  gpu::RenderPipelineDescriptor d;
  d.label = "crosshair";
  d.layout = g.device.create_pipeline_layout({.label = "lines pl", .bind_group_layouts = {bgl}});
  d.vertex = {module, "vs_main", {{12, gpu::VertexStepMode::Vertex, {{gpu::VertexFormat::Float32x3, 0, 0}}}}};
  d.primitive = {gpu::PrimitiveTopology::LineList, gpu::FrontFace::Ccw, gpu::CullMode::None};
  // The line is drawn whatever depth is already there, and leaves no depth of its own.
  d.depth_stencil = gpu::DepthStencilState{gpu::TextureFormat::Depth32Float, false, gpu::CompareFunction::Always};
  d.fragment = gpu::FragmentState{module, "fs_main", {{gpu::TextureFormat::Rgba8UnormSrgb, gpu::ALPHA_BLENDING}}};
  gpu::RenderPipeline pipeline = g.device.create_render_pipeline(d);
  // Clip y runs upward and rows run downward: 8.5 of 32 rows from the top is 1 - 17 / 32 =
  // 0.46875. Aiming at the row's centre keeps rounding from moving the line to row 7 or 9.
  float y = 1.0f - 2.0f * 8.5f / 32.0f;  // through the middle of row 8
  // From -0.5 to 0.5 in clip space, which is about columns 16 to 48 of the 64.
  std::vector<float> line = {-0.5f, y, 0.0f, 0.5f, y, 0.0f};
  auto vb = g.device.create_buffer_init({.label = "crosshair vb", .contents = bytes_of(line), .usage = gpu::BufferUsage::Vertex});
  Target t = make_target(g, 64, 32);
  gpu::CommandEncoder encoder = g.device.create_command_encoder();
  {
    gpu::RenderPass pass = encoder.begin_render_pass(pass_desc(t, {0, 0, 0, 1}));
    pass.set_pipeline(pipeline);
    pass.set_bind_group(0, bg);
    pass.set_vertex_buffer(0, vb);
    pass.draw(2);
  }
  auto img = read_back(g, t, encoder);
  // White at alpha 0.85 over black is a linear 0.85, so this checks the blending as well as the
  // colour.
  EXPECT_NEAR(pixel(img, t.width, 32, 8).r, srgb_byte(0.85), 1);
  // The line is one pixel thick: the rows just above and below stay black, as does column 8, left
  // of its start.
  EXPECT_EQ(pixel(img, t.width, 32, 7).r, 0);
  EXPECT_EQ(pixel(img, t.width, 32, 9).r, 0);
  EXPECT_EQ(pixel(img, t.width, 8, 8).r, 0);
}

}  // namespace
