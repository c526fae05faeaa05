// Renders through the GPU layer on the headless context and reads the pixels back.
#include "gfx/gpu.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "gpu_fixture.hpp"

namespace {

using namespace gfx_test;

// Coloured triangles in clip space, no bindings.
constexpr std::string_view FLAT_WGSL = R"(
struct VsOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) color: vec4<f32>,
};

@vertex
fn vs_main(@location(0) pos: vec3<f32>, @location(1) color: vec4<f32>) -> VsOut {
  return VsOut(vec4<f32>(pos, 1.0), color);
}

@fragment
fn fs_main(in: VsOut) -> @location(0) vec4<f32> {
  return in.color;
}
)";

// Draws small scenes of known geometry and compares the pixels read back with values worked out by
// hand; the last two tests cover buffer mapping and a rejected pipeline instead. Many tests go
// through flat_pipeline, draw_flat and pixel, while those that need indices or bind groups record
// their own pass. Contexts are shared between tests, but targets and pipelines are made in each
// test. The DepthRange tests repeat their checks on a second device that emulates the depth range.
// Vertex is seven packed floats, 28 bytes, and the attribute offsets in the pipelines rely on that
// layout.
struct Vertex {
  float x, y, z, r, g, b, a;
};

// Tests override single fields with designated initialisers, which must follow the declaration
// order. The format has to equal that of the target drawn to.
struct FlatOptions {
  gpu::CullMode cull = gpu::CullMode::None;
  gpu::FrontFace front = gpu::FrontFace::Ccw;
  gpu::CompareFunction compare = gpu::CompareFunction::Less;
  bool depth_write = true;
  std::optional<gpu::BlendState> blend = {};
  gpu::PrimitiveTopology topology = gpu::PrimitiveTopology::TriangleList;
  gpu::TextureFormat format = gpu::TextureFormat::Rgba8UnormSrgb;
};

gpu::RenderPipeline flat_pipeline(const HeadlessGpu& g, const FlatOptions& o) {
  gpu::ShaderModule module = g.device.create_shader_module({.label = "flat", .wgsl = FLAT_WGSL});
  // The message is only evaluated when the check fails, so the error is dereferenced only when
  // there is one.
  EXPECT_FALSE(module.error()) << *module.error();
  gpu::PipelineLayout layout = g.device.create_pipeline_layout({.label = "flat pl"});
  gpu::RenderPipelineDescriptor d;
  d.label = "flat";
  d.layout = layout;
  // The stride is 28 bytes. The position fills the first 12, so the colour starts at offset 12;
  // the last number in each attribute is the shader's @location.
  d.vertex = {module, "vs_main",
              {{sizeof(Vertex), gpu::VertexStepMode::Vertex,
                {{gpu::VertexFormat::Float32x3, 0, 0}, {gpu::VertexFormat::Float32x4, 12, 1}}}}};
  d.primitive = {o.topology, o.front, o.cull};
  // Depth state is present even when a test ignores depth, so these pipelines need a pass with a
  // depth attachment, as draw_flat supplies by default.
  d.depth_stencil = gpu::DepthStencilState{gpu::TextureFormat::Depth32Float, o.depth_write, o.compare};
  d.fragment = gpu::FragmentState{module, "fs_main", {{o.format, o.blend, gpu::ColorWrite::All}}};
  return g.device.create_render_pipeline(d);
}

// A triangle covering the whole target, counter-clockwise in clip space.
std::vector<Vertex> full_screen(float z, std::array<float, 4> c, bool clockwise = false) {
  // The edge from (3, -1) to (-1, 3) runs through the clip corner (1, 1), so one triangle covers
  // the whole square without an inner seam.
  std::vector<Vertex> v = {{-1, -1, z, c[0], c[1], c[2], c[3]}, {3, -1, z, c[0], c[1], c[2], c[3]}, {-1, 3, z, c[0], c[1], c[2], c[3]}};
  // Swapping two corners reverses the winding and leaves the covered area unchanged.
  if (clockwise) std::swap(v[1], v[2]);
  return v;
}

// Draws each vertex list with the pipeline, in order, and reads the frame back.
std::vector<uint8_t> draw_flat(const HeadlessGpu& g, const Target& t, const gpu::RenderPipeline& pipeline,
                               const std::vector<std::vector<Vertex>>& meshes, gpu::Color clear) {
  // Held outside the pass block so that the vertex buffers stay alive until read_back has
  // submitted the commands.
  std::vector<gpu::Buffer> buffers;
  for (const auto& m : meshes)
    buffers.push_back(g.device.create_buffer_init({.label = "flat vb", .contents = bytes_of(m), .usage = gpu::BufferUsage::Vertex}));
  gpu::CommandEncoder encoder = g.device.create_command_encoder("test");
  {
    // The enclosing block ends the pass object's life before read_back records its copy on the
    // same encoder.
    gpu::RenderPass pass = encoder.begin_render_pass(pass_desc(t, clear));
    pass.set_pipeline(pipeline);
    for (size_t i = 0; i < meshes.size(); ++i) {
      pass.set_vertex_buffer(0, buffers[i]);
      pass.draw(static_cast<uint32_t>(meshes[i].size()));
    }
  }
  return read_back(g, t, encoder);
}

TEST(GpuLayer, ClearReadsBackAsStoredEncoding) {
  HeadlessGpu& g = headless();
  struct Case {
    gpu::TextureFormat format;
    gpu::Color clear;
  } cases[] = {
      {gpu::TextureFormat::Rgba8UnormSrgb, {0.32, 0.63, 0.92, 1.0}},  // the daylight-1 sky
      {gpu::TextureFormat::Rgba8UnormSrgb, {0.1, 0.16, 0.34, 1.0}},   // the night sky
      {gpu::TextureFormat::Rgba8Unorm, {0.32, 0.63, 0.92, 0.5}},
  };
  for (const Case& c : cases) {
    Target t = make_target(g, 40, 24, c.format);
    gpu::CommandEncoder encoder = g.device.create_command_encoder("clear");
    // No draw is recorded: the load operation alone must fill the target.
    encoder.begin_render_pass(pass_desc(t, c.clear)).end();
    std::vector<uint8_t> img = read_back(g, t, encoder);
    bool srgb = gpu::is_srgb(c.format);
    // An sRGB target stores the encoded value, so 0.32 is expected as 153 there but as 82 in the
    // plain format.
    auto expect = [&](double v) { return srgb ? srgb_byte(v) : static_cast<int>(std::lround(v * 255)); };
    // The steps of 7 and 5 give 4 rows by 8 columns of samples, spread over the 40 by 24 target.
    for (uint32_t y = 0; y < t.height; y += 7) {
      for (uint32_t x = 0; x < t.width; x += 5) {
        Rgba p = pixel(img, t.width, x, y);
        EXPECT_NEAR(p.r, expect(c.clear.r), 1) << "x=" << x << " y=" << y << " srgb=" << srgb;
        EXPECT_NEAR(p.g, expect(c.clear.g), 1);
        EXPECT_NEAR(p.b, expect(c.clear.b), 1);
        // Alpha is linear in both formats, so it skips the sRGB curve. 0.5 * 255 is 127.5, and the
        // tolerance accepts rounding either way.
        EXPECT_NEAR(p.a, std::lround(c.clear.a * 255), 1);
      }
    }
  }
}

// Both depth paths: glClipControl, and the remap in the vertex code.
class DepthRange : public ::testing::TestWithParam<bool> {
 protected:
  // The method shares its name with the namespace alias, yet gpu:: still works in the tests
  // because lookup before :: ignores functions.
  HeadlessGpu& gpu() {
    // Initialised on the first call whatever the parameter is, so the emulating device is created
    // even if only the false case runs.
    static HeadlessGpu emulated = make_headless(true);
    return GetParam() ? emulated : headless();
  }
};

TEST_P(DepthRange, NearerTriangleHidesFartherInEitherOrder) {
  HeadlessGpu& g = gpu();
  Target t = make_target(g, 16, 16);
  // The default options compare with Less and write depth, which is what makes the result
  // independent of draw order.
  gpu::RenderPipeline p = flat_pipeline(g, {});
  auto far = full_screen(0.8f, {1, 0, 0, 1}), near = full_screen(0.2f, {0, 1, 0, 1});
  for (bool near_first : {false, true}) {
    // Each call clears the target, so the two orders do not affect each other. Far first, 0.2 <
    // 0.8 overwrites red; near first, 0.8 < 0.2 fails and green stays.
    auto img = draw_flat(g, t, p, near_first ? std::vector{near, far} : std::vector{far, near}, {0, 0, 0, 1});
    Rgba c = pixel(img, t.width, 8, 8);
    EXPECT_EQ(c.r, 0) << "near_first=" << near_first;
    EXPECT_EQ(c.g, 255) << "near_first=" << near_first;
  }
}

TEST_P(DepthRange, ClipDepthRunsFromZeroToOne) {
  HeadlessGpu& g = gpu();
  Target t = make_target(g, 8, 8);
  // Always takes the depth comparison out of play, so only clipping can remove the triangle.
  gpu::RenderPipeline p = flat_pipeline(g, {.compare = gpu::CompareFunction::Always});
  // The shader sets w to 1, so z is the clip depth itself. The value -0.25 tells the ranges apart:
  // it would be drawn if clip depth ran from -1 to 1, and must vanish when it starts at 0.
  struct Case {
    float z;
    bool drawn;
  } cases[] = {{-0.25f, false}, {-0.01f, false}, {0.0f, true}, {0.5f, true}, {0.99f, true}, {1.01f, false}};
  for (const Case& c : cases) {
    auto img = draw_flat(g, t, p, {full_screen(c.z, {0, 1, 0, 1})}, {0, 0, 0, 1});
    EXPECT_EQ(pixel(img, t.width, 4, 4).g, c.drawn ? 255 : 0) << "z=" << c.z;
  }
}

TEST_P(DepthRange, DepthClearedToOneRejectsOnlyWithLess) {
  HeadlessGpu& g = gpu();
  Target t = make_target(g, 8, 8);
  auto at_far_plane = full_screen(1.0f, {0, 1, 0, 1});
  // The triangle lies exactly at the cleared depth: 1 < 1 fails, while 1 <= 1 passes below. A
  // remap that shifted the far plane even slightly could upset one of the two results.
  auto less = draw_flat(g, t, flat_pipeline(g, {.compare = gpu::CompareFunction::Less}), {at_far_plane}, {0, 0, 0, 1});
  auto less_equal = draw_flat(g, t, flat_pipeline(g, {.compare = gpu::CompareFunction::LessEqual}), {at_far_plane}, {0, 0, 0, 1});
  EXPECT_EQ(pixel(less, t.width, 4, 4).g, 0);
  EXPECT_EQ(pixel(less_equal, t.width, 4, 4).g, 255);
}

// Each DepthRange test runs twice: false picks the shared device, true the one that remaps depth.
INSTANTIATE_TEST_SUITE_P(ClipControlAndRemap, DepthRange, ::testing::Values(false, true));

TEST(GpuLayer, DepthWriteOffLetsLaterFartherDrawsThrough) {
  HeadlessGpu& g = headless();
  Target t = make_target(g, 8, 8);
  // The depth buffer keeps its cleared value after the green draw, so red at 0.8 still passes Less
  // and covers green at 0.2.
  gpu::RenderPipeline no_write = flat_pipeline(g, {.depth_write = false});
  auto img = draw_flat(g, t, no_write, {full_screen(0.2f, {0, 1, 0, 1}), full_screen(0.8f, {1, 0, 0, 1})}, {0, 0, 0, 1});
  EXPECT_EQ(pixel(img, t.width, 4, 4).r, 255);
}

TEST(GpuLayer, CullsFacesAsWebGpuDoes) {
  HeadlessGpu& g = headless();
  Target t = make_target(g, 8, 8);
  // The winding is judged with y pointing up in clip space. A vertical flip in the layer without a
  // matching change of front face would swap the results of the Back and Front rows.
  struct Case {
    gpu::CullMode cull;
    gpu::FrontFace front;
    bool clockwise;
    bool drawn;
  } cases[] = {
      {gpu::CullMode::Back, gpu::FrontFace::Ccw, false, true},  {gpu::CullMode::Back, gpu::FrontFace::Ccw, true, false},
      {gpu::CullMode::Front, gpu::FrontFace::Ccw, false, false}, {gpu::CullMode::Front, gpu::FrontFace::Ccw, true, true},
      {gpu::CullMode::None, gpu::FrontFace::Ccw, true, true},   {gpu::CullMode::Back, gpu::FrontFace::Cw, true, true},
      {gpu::CullMode::Back, gpu::FrontFace::Cw, false, false},
  };
  for (const Case& c : cases) {
    gpu::RenderPipeline p = flat_pipeline(g, {.cull = c.cull, .front = c.front});
    auto img = draw_flat(g, t, p, {full_screen(0.5f, {0, 1, 0, 1}, c.clockwise)}, {0, 0, 0, 1});
    // The whole target is covered or nothing is, so one pixel settles each case.
    EXPECT_EQ(pixel(img, t.width, 3, 3).g, c.drawn ? 255 : 0)
        << "cull=" << int(c.cull) << " front=" << int(c.front) << " clockwise=" << c.clockwise;
  }
}

TEST(GpuLayer, AlphaBlendingMixesInLinearLight) {
  HeadlessGpu& g = headless();
  Target t = make_target(g, 8, 8);
  auto half_red = full_screen(0.5f, {1, 0, 0, 0.5f});
  // Blue starts at 1 and is scaled by 1 - 0.5, while red contributes 1 * 0.5, so both end at
  // linear 0.5.
  auto blended = draw_flat(g, t, flat_pipeline(g, {.blend = gpu::ALPHA_BLENDING}), {half_red}, {0, 0, 1, 1});
  Rgba b = pixel(blended, t.width, 4, 4);
  // Linear 0.5 is stored as about 188; blending the encoded bytes instead would give about 128 and
  // fail.
  EXPECT_NEAR(b.r, srgb_byte(0.5), 1);
  EXPECT_EQ(b.g, 0);
  EXPECT_NEAR(b.b, srgb_byte(0.5), 1);
  EXPECT_EQ(b.a, 255);  // 0.5 x 1 + 1 x (1 - 0.5)
  // Without a blend state the source replaces the target, alpha included, so blue disappears and
  // 0.5 is stored as alpha.
  auto replaced = draw_flat(g, t, flat_pipeline(g, {}), {half_red}, {0, 0, 1, 1});
  Rgba r = pixel(replaced, t.width, 4, 4);
  EXPECT_EQ(r.r, 255);
  EXPECT_EQ(r.b, 0);
  EXPECT_NEAR(r.a, 128, 1);
}

TEST(GpuLayer, ReadBackRowsComeTopFirst) {
  HeadlessGpu& g = headless();
  // Width and height differ, so mixing them up in the row arithmetic would show.
  Target t = make_target(g, 32, 16);
  // A quad over the top-left quarter of clip space: x in -1..0, y in 0..1.
  std::array<float, 4> green = {0, 1, 0, 1};
  // Both triangles are counter-clockwise and so survive the back-face culling requested below.
  std::vector<Vertex> quad = {{-1, 0, 0.5f, 0, 1, 0, 1}, {0, 0, 0.5f, 0, 1, 0, 1}, {0, 1, 0.5f, 0, 1, 0, 1},
                              {-1, 0, 0.5f, 0, 1, 0, 1}, {0, 1, 0.5f, 0, 1, 0, 1}, {-1, 1, 0.5f, 0, 1, 0, 1}};
  (void)green;
  auto img = draw_flat(g, t, flat_pipeline(g, {.cull = gpu::CullMode::Back}), {quad}, {1, 0, 0, 1});
  // Clip x = 0 falls at column 16 and clip y = 0 at row 8, so (15, 7) is the last green pixel and
  // its neighbours across either edge are red. With rows bottom first, (0, 0) would be red.
  struct Case {
    uint32_t x, y;
    bool green;
  } cases[] = {{0, 0, true}, {15, 7, true}, {16, 0, false}, {0, 8, false}, {31, 15, false}, {15, 8, false}};
  for (const Case& c : cases) {
    Rgba p = pixel(img, t.width, c.x, c.y);
    EXPECT_EQ(p.g, c.green ? 255 : 0) << "x=" << c.x << " y=" << c.y;
    EXPECT_EQ(p.r, c.green ? 0 : 255) << "x=" << c.x << " y=" << c.y;
  }
}

TEST(GpuLayer, LineListDrawsOnePixelLines) {
  HeadlessGpu& g = headless();
  Target t = make_target(g, 16, 16);
  // In a line list each pair of vertices makes a separate line, so the two vertices below draw
  // exactly one.
  gpu::RenderPipeline p = flat_pipeline(g, {.topology = gpu::PrimitiveTopology::LineList});
  // A horizontal line through the middle of row 4 (clip y = 1 - 2 * 4.5 / 16).
  float y = 1.0f - 2.0f * 4.5f / 16.0f;
  // Here y is 0.4375, the centre of row 4. Aiming at a centre rather than a row boundary leaves no
  // doubt about which row is lit.
  auto img = draw_flat(g, t, p, {{{-1, y, 0.5f, 1, 1, 1, 1}, {1, y, 0.5f, 1, 1, 1, 1}}}, {0, 0, 0, 1});
  for (uint32_t row = 0; row < t.height; ++row) {
    int lit = 0;
    for (uint32_t x = 0; x < t.width; ++x) lit += pixel(img, t.width, x, row).r == 255;
    // All 16 columns must be lit, including the last one at the line's end, and no neighbouring
    // row may be touched.
    EXPECT_EQ(lit, row == 4 ? 16 : 0) << "row " << row;
  }
}

TEST(GpuLayer, IndexedDrawUsesU32IndicesAndBaseVertex) {
  HeadlessGpu& g = headless();
  Target t = make_target(g, 8, 8);
  // Culling is on so that a quad with the wrong winding shows up as black.
  gpu::RenderPipeline p = flat_pipeline(g, {.cull = gpu::CullMode::Back});
  std::vector<Vertex> verts;
  // Vertices 0 to 3 are red and 4 to 7 green, at the same four corners, so the colour reveals
  // which set was fetched.
  for (auto c : {std::array<float, 4>{1, 0, 0, 1}, std::array<float, 4>{0, 1, 0, 1}})
    for (auto [x, y] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) verts.push_back({float(x), float(y), 0.5f, c[0], c[1], c[2], c[3]});
  // The indices stay within 0 to 3 and the base is added to each: index 2 with base 4 fetches
  // vertex 6. Read as 16-bit little-endian values, the first six would be 0, 0, 1, 0, 2, 0, two
  // degenerate triangles that draw nothing.
  std::vector<uint32_t> indices = {0, 1, 2, 0, 2, 3};
  auto vb = g.device.create_buffer_init({.label = "vb", .contents = bytes_of(verts), .usage = gpu::BufferUsage::Vertex});
  auto ib = g.device.create_buffer_init({.label = "ib", .contents = bytes_of(indices), .usage = gpu::BufferUsage::Index});
  for (int32_t base : {0, 4}) {
    gpu::CommandEncoder encoder = g.device.create_command_encoder();
    {
      gpu::RenderPass pass = encoder.begin_render_pass(pass_desc(t, {0, 0, 0, 1}));
      pass.set_pipeline(p);
      pass.set_vertex_buffer(0, vb);
      pass.set_index_buffer(ib, gpu::IndexFormat::Uint32);
      // Six indices, one instance, starting at index 0; only the base vertex changes between the
      // rounds.
      pass.draw_indexed(6, 1, 0, base);
    }
    auto img = read_back(g, t, encoder);
    // The corners cover both halves of the quad: (7, 7) lies in the first triangle and (0, 0) in
    // the second.
    for (auto [x, y] : {std::pair{0u, 0u}, {7u, 7u}, {0u, 7u}, {7u, 0u}}) {
      Rgba c = pixel(img, t.width, x, y);
      EXPECT_EQ(c.r, base == 0 ? 255 : 0) << "base " << base;
      EXPECT_EQ(c.g, base == 4 ? 255 : 0) << "base " << base;
    }
  }
}

// A texture sampled in its own stored order, through a bind group in group 0 and a
// uniform in group 1 binding 3 (GL binding point 11).
constexpr std::string_view TEXTURED_WGSL = R"(
struct Tint {
  color: vec4<f32>,
};
@group(0) @binding(0) var tex: texture_2d<f32>;
@group(0) @binding(1) var smp: sampler;
@group(1) @binding(3) var<uniform> tint: Tint;

struct VsOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) uv: vec2<f32>,
};

@vertex
fn vs_main(@location(0) pos: vec2<f32>, @location(1) uv: vec2<f32>) -> VsOut {
  var out: VsOut;
  out.clip = vec4<f32>(pos, 0.5, 1.0);
  out.uv = uv;
  return out;
}

@fragment
fn fs_main(in: VsOut) -> @location(0) vec4<f32> {
  return textureSample(tex, smp, in.uv) * tint.color;
}
)";

TEST(GpuLayer, TexturesSampleNearestInStoredRowOrderAcrossGroups) {
  HeadlessGpu& g = headless();
  // The target has the same size as the texture, so each pixel centre lands on a texel centre and
  // the picture can be compared byte for byte.
  constexpr uint32_t W = 4, H = 2;
  // Row 0 is the top row of the picture: it must come back as row 0 of the frame.
  std::vector<uint8_t> texels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 200, 100, 50, 255,
                                 17, 34, 51, 255, 255, 255, 255, 255, 0, 0, 0, 255, 128, 128, 128, 255};
  gpu::Texture tex = g.device.create_texture({.label = "atlas",
                                              .size = {W, H, 1},
                                              .format = gpu::TextureFormat::Rgba8UnormSrgb,
                                              .usage = gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst});
  // Queue writes take tightly packed rows, 16 bytes here; the 256-byte pitch applies to the buffer
  // copy in read_back.
  g.queue.write_texture({tex}, bytes_of(texels), {0, W * 4, H}, {W, H, 1});
  gpu::Sampler smp = g.device.create_sampler({.label = "atlas sampler"});
  std::array<float, 4> white = {1, 1, 1, 1};
  gpu::Buffer tint = g.device.create_buffer_init({.label = "tint",
                                                  .contents = std::as_bytes(std::span(white)),
                                                  .usage = gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst});
  gpu::BindGroupLayout bgl0 = g.device.create_bind_group_layout(
      {.label = "tex bgl",
       .entries = {{0, gpu::ShaderStage::Fragment, gpu::TextureBindingLayout{}},
                   {1, gpu::ShaderStage::Fragment, gpu::SamplerBindingLayout{}}}});
  // The number 3 must equal the shader's @binding. Binding numbers need not start at 0 or be
  // contiguous.
  gpu::BindGroupLayout bgl1 = g.device.create_bind_group_layout(
      {.label = "tint bgl", .entries = {{3, gpu::ShaderStage::Fragment, gpu::BufferBindingLayout{}}}});
  gpu::BindGroup bg0 = g.device.create_bind_group({.label = "tex bg", .layout = bgl0, .entries = {{0, tex.create_view()}, {1, smp}}});
  gpu::BindGroup bg1 = g.device.create_bind_group({.label = "tint bg", .layout = bgl1, .entries = {{3, gpu::BufferBinding{tint}}}});
  gpu::ShaderModule module = g.device.create_shader_module({.label = "textured", .wgsl = TEXTURED_WGSL});
  ASSERT_FALSE(module.error()) << *module.error();
  gpu::RenderPipelineDescriptor d;
  d.label = "textured";
  // The position in this list is the group number, so bgl0 serves @group(0) and bgl1 serves
  // @group(1).
  d.layout = g.device.create_pipeline_layout({.label = "textured pl", .bind_group_layouts = {bgl0, bgl1}});
  // Each vertex is four floats, 16 bytes: the position at offset 0 and uv at offset 8.
  d.vertex = {module, "vs_main", {{16, gpu::VertexStepMode::Vertex, {{gpu::VertexFormat::Float32x2, 0, 0}, {gpu::VertexFormat::Float32x2, 8, 1}}}}};
  // No depth state is set, so the pass below is described without a depth attachment.
  d.fragment = gpu::FragmentState{module, "fs_main", {{gpu::TextureFormat::Rgba8UnormSrgb}}};
  gpu::RenderPipeline pipeline = g.device.create_render_pipeline(d);
  // uv (0, 0) at the top-left corner of the target.
  std::vector<float> quad = {-1, 1, 0, 0, 1, 1, 1, 0, 1, -1, 1, 1, -1, 1, 0, 0, 1, -1, 1, 1, -1, -1, 0, 1};
  gpu::Buffer vb = g.device.create_buffer_init({.label = "vb", .contents = bytes_of(quad), .usage = gpu::BufferUsage::Vertex});

  // The second round removes green, which proves that the uniform reaches the shader; with white
  // alone, an ignored tint could go unnoticed.
  for (float tint_green : {1.0f, 0.0f}) {
    std::array<float, 4> t4 = {1, tint_green, 1, 1};
    // The bind group refers to the buffer, so new contents are enough and bg1 need not be rebuilt.
    g.queue.write_buffer(tint, 0, std::as_bytes(std::span(t4)));
    Target t = make_target(g, W, H);
    gpu::CommandEncoder encoder = g.device.create_command_encoder();
    {
      // The clear has alpha 0 while every texel has alpha 255, so a pixel the quad misses fails
      // the comparison.
      gpu::RenderPass pass = encoder.begin_render_pass(pass_desc(t, {0, 0, 0, 0}, false));
      pass.set_pipeline(pipeline);
      pass.set_bind_group(0, bg0);
      pass.set_bind_group(1, bg1);
      pass.set_vertex_buffer(0, vb);
      pass.draw(6);
    }
    auto img = read_back(g, t, encoder);
    for (size_t i = 0; i < texels.size(); ++i) {
      // Index i % 4 == 1 is the green byte. The other bytes must survive sRGB decoding on sampling
      // and encoding on output unchanged, for instance 200 in, 200 out.
      int expect = (i % 4 == 1 && tint_green == 0.0f) ? 0 : texels[i];
      EXPECT_EQ(img[i], expect) << "byte " << i << " (texel " << i / 4 << ") tint green " << tint_green;
    }
  }
}

TEST(GpuLayer, QueueWritesBeforeSubmitReachTheDraw) {
  // Commands run at submit: a uniform written after recording but before submit is seen.
  HeadlessGpu& g = headless();
  constexpr std::string_view WGSL = R"(
struct U { color: vec4<f32> };
@group(0) @binding(0) var<uniform> u: U;
@vertex fn vs_main(@location(0) pos: vec3<f32>, @location(1) c: vec4<f32>) -> @builtin(position) vec4<f32> {
  return vec4<f32>(pos, 1.0);
}
@fragment fn fs_main() -> @location(0) vec4<f32> { return u.color; }
)";
  gpu::ShaderModule module = g.device.create_shader_module({.label = "uniform colour", .wgsl = WGSL});
  ASSERT_FALSE(module.error()) << *module.error();
  gpu::BindGroupLayout bgl = g.device.create_bind_group_layout(
      {.label = "bgl", .entries = {{0, gpu::ShaderStage::Vertex | gpu::ShaderStage::Fragment, gpu::BufferBindingLayout{}}}});
  // Sixteen bytes hold the single vec4<f32> of the uniform block.
  gpu::Buffer ub = g.device.create_buffer({.label = "ub", .size = 16, .usage = gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst});
  gpu::BindGroup bg = g.device.create_bind_group({.label = "bg", .layout = bgl, .entries = {{0, gpu::BufferBinding{ub}}}});
  gpu::RenderPipelineDescriptor d;
  d.label = "uniform colour";
  d.layout = g.device.create_pipeline_layout({.label = "pl", .bind_group_layouts = {bgl}});
  // The layout describes the whole Vertex so that full_screen can be reused, although the shader
  // never uses the colour.
  d.vertex = {module, "vs_main", {{sizeof(Vertex), gpu::VertexStepMode::Vertex, {{gpu::VertexFormat::Float32x3, 0, 0}, {gpu::VertexFormat::Float32x4, 12, 1}}}}};
  d.fragment = gpu::FragmentState{module, "fs_main", {{gpu::TextureFormat::Rgba8Unorm}}};
  gpu::RenderPipeline pipeline = g.device.create_render_pipeline(d);
  // Black vertices and a black clear leave the uniform as the only possible source of red or blue.
  auto tri = full_screen(0.5f, {0, 0, 0, 1});
  gpu::Buffer vb = g.device.create_buffer_init({.label = "vb", .contents = bytes_of(tri), .usage = gpu::BufferUsage::Vertex});
  // The format must match the pipeline's target, so the default sRGB format is overridden.
  Target t = make_target(g, 4, 4, gpu::TextureFormat::Rgba8Unorm);
  std::array<float, 4> first = {1, 0, 0, 1}, second = {0, 0, 1, 1};
  g.queue.write_buffer(ub, 0, std::as_bytes(std::span(first)));
  gpu::CommandEncoder encoder = g.device.create_command_encoder();
  {
    gpu::RenderPass pass = encoder.begin_render_pass(pass_desc(t, {0, 0, 0, 1}, false));
    pass.set_pipeline(pipeline);
    pass.set_bind_group(0, bg);
    pass.set_vertex_buffer(0, vb);
    pass.draw(3);
  }
  // The draw is already recorded but read_back has yet to submit it. If values were captured at
  // recording time, the pixel would be red instead of blue.
  g.queue.write_buffer(ub, 0, std::as_bytes(std::span(second)));
  auto img = read_back(g, t, encoder);
  Rgba c = pixel(img, t.width, 1, 1);
  EXPECT_EQ(c.r, 0);
  EXPECT_EQ(c.b, 255);
}

TEST(GpuLayer, MappingReportsFailuresAndBoundsRanges) {
  HeadlessGpu& g = headless();
  gpu::Buffer readable = g.device.create_buffer({.label = "rb", .size = 512, .usage = gpu::BufferUsage::MapRead | gpu::BufferUsage::CopyDst});
  gpu::Buffer plain = g.device.create_buffer({.label = "ub", .size = 64, .usage = gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst});
  // The optional separates a callback that never ran, left as nullopt, from one that reported
  // false.
  std::vector<std::pair<std::string, std::optional<bool>>> results;
  // Adds a slot for the request and returns a callback that fills it. The callback keeps an index
  // because a later push_back may reallocate the vector and would leave a pointer to the element
  // dangling.
  auto record = [&](std::string what) {
    results.push_back({what, std::nullopt});
    size_t i = results.size() - 1;
    return [&results, i](bool ok) { results[i].second = ok; };
  };
  // This buffer lacks MapRead usage, so the request must report false through its callback.
  plain.map_async(gpu::MapMode::Read, 0, 64, record("not map-read"));
  // Offset 256 plus size 512 ends at 768, beyond the 512 bytes of the buffer.
  readable.map_async(gpu::MapMode::Read, 256, 512, record("past the end"));
  // The rejected request just before must not keep the same buffer from being mapped here.
  readable.map_async(gpu::MapMode::Read, 256, 256, record("upper half"));
  // The blocking poll delivers the outstanding callbacks, so the results can be read right after
  // it.
  EXPECT_TRUE(g.device.poll(true));
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].second, std::optional<bool>(false));
  EXPECT_EQ(results[1].second, std::optional<bool>(false));
  EXPECT_EQ(results[2].second, std::optional<bool>(true));
  // Only bytes 256 to 511 are mapped, so the lower half is refused even though it lies within the
  // buffer.
  EXPECT_FALSE(readable.get_mapped_range(0, 256).has_value());
  // One byte too many: the range would end at 513.
  EXPECT_FALSE(readable.get_mapped_range(256, 257).has_value());
  auto mapped = readable.get_mapped_range(256, 256);
  // Has to be fatal, because the lines below dereference the optional.
  ASSERT_TRUE(mapped.has_value());
  EXPECT_EQ(mapped->size(), 256u);
  EXPECT_EQ((*mapped)[0], std::byte{0});  // buffers start zeroed
  readable.unmap();
  // The same range that succeeded before must be refused once the buffer is unmapped.
  EXPECT_FALSE(readable.get_mapped_range(256, 256).has_value());
}

TEST(GpuLayerDeathTest, PipelineWhoseShaderMissesTheLayoutEndsWithTheReason) {
  // The threadsafe style starts the test binary afresh for the child instead of carrying on from a
  // bare fork, which matters when a GPU driver may have threads running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // All GPU work sits inside the lambda, so it runs in the child process that is expected to exit.
  auto make = [] {
    HeadlessGpu& g = headless();
    gpu::ShaderModule module = g.device.create_shader_module({.label = "textured", .wgsl = TEXTURED_WGSL});
    gpu::RenderPipelineDescriptor d;
    d.label = "missing layout";
    // The layout has no groups at all, while the shader uses groups 0 and 1.
    d.layout = g.device.create_pipeline_layout({.label = "empty"});
    d.vertex = {module, "vs_main", {{16, gpu::VertexStepMode::Vertex, {{gpu::VertexFormat::Float32x2, 0, 0}, {gpu::VertexFormat::Float32x2, 8, 1}}}}};
    d.fragment = gpu::FragmentState{module, "fs_main", {{gpu::TextureFormat::Rgba8UnormSrgb}}};
    g.device.create_render_pipeline(d);
  };
  // The child must exit with code 1 rather than die from a signal, and its stderr must match the
  // pattern, in which the parentheses are escaped because it is a regular expression. Bindings in
  // group 0 are absent too, so the text also fixes which one is reported.
  EXPECT_EXIT(make(), testing::ExitedWithCode(1),
              "render pipeline 'missing layout': @group\\(1\\) @binding\\(3\\) of 'fs_main' has no bind group layout");
}

}  // namespace
