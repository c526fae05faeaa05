// The world renderer: the uniform block, the column map, culling per column, and what
// the pipelines put on the screen, read back from a headless GPU.
#include "gfx/chunk_render.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "assets/atlas.hpp"
#include "assets/paint.hpp"
#include "gpu_fixture.hpp"

namespace {

using namespace gfx_test;
using gfx::chunk_render::ChunkRenderer;
using voxel::mesher::ChunkMesh;
using voxel::mesher::MeshData;

// Ten lights go in and the first eight come out in their given order, with the stored count cut to
// 8 to match the slots.
TEST(ChunkUniforms, KeepsAtMostEightLights) {
  std::vector<std::array<float, 4>> lights;
  // Apart from light 0, each light has four different components, so a swapped component or a
  // shifted slot would fail the comparison.
  for (int i = 0; i < 10; ++i) lights.push_back({float(i), float(i) + 0.5f, -float(i), 0.1f * float(i)});
  gfx::camera::Mat4 vp{};
  for (int i = 0; i < 16; ++i) vp[i] = float(i);
  const auto u = gfx::chunk_render::make_uniforms(vp, 0.75f, 3.5f, lights);
  EXPECT_EQ(u.view_proj, vp);
  EXPECT_EQ(u.daylight, (std::array<float, 4>{0.75f, 3.5f, 0, 0}));
  EXPECT_EQ(u.red_n, (std::array<uint32_t, 4>{8, 0, 0, 0}));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(u.red_pos[i], lights[i]) << "light " << i;

  // Without lights the count is 0 and the slots hold zeros, so no leftover memory reaches the GPU.
  const auto none = gfx::chunk_render::make_uniforms(vp, 1.0f, 0.0f, {});
  EXPECT_EQ(none.red_n[0], 0u);
  for (const auto& p : none.red_pos) EXPECT_EQ(p, (std::array<float, 4>{0, 0, 0, 0}));

  // The block goes to the GPU as it lies in memory: the shader's offsets.
  EXPECT_EQ(offsetof(gfx::chunk_render::Uniforms, daylight), 64u);
  // The matrix takes 16 floats or 64 bytes and each vector 16 bytes: 64 + 16 = 80, then 80 + 16 =
  // 96. A field added or moved between them would shift what the shader reads.
  EXPECT_EQ(offsetof(gfx::chunk_render::Uniforms, red_n), 80u);
  EXPECT_EQ(offsetof(gfx::chunk_render::Uniforms, red_pos), 96u);
}

// Atlas coordinates of the centre of texel (x, y).
std::array<float, 2> texel_uv(int x, int y) { return {(float(x) + 0.5f) / 256.0f, (float(y) + 0.5f) / 256.0f}; }

// A screen-filling quad in clip space at depth z (the tests draw with an identity
// matrix), counter-clockwise on screen, all four corners on one atlas texel.
MeshData screen_quad(float z, std::array<float, 2> uv, float shade = 1.0f) {
  // With one texel at all four corners the interpolated coordinate is constant, so every covered
  // pixel samples the same colour. The shade scales that colour.
  MeshData m;
  m.quad_v({{{-1, -1, z}, {1, -1, z}, {1, 1, z}, {-1, 1, z}}}, {uv, uv, uv, uv}, {shade, shade, shade, shade},
           {{{1, 0}, {1, 0}, {1, 0}, {1, 0}}}, false);
  return m;
}

// The low four bits of a tile number are its column and the rest its row in a grid of 16-texel
// tiles; the 8 moves to the tile's middle. Tile 37 would give column 5 and row 2, so texel (88,
// 40).
constexpr int kWhiteX = (assets::TILE_WHITE & 15) * 16 + 8, kWhiteY = (assets::TILE_WHITE >> 4) * 16 + 8;

// Members initialise in declaration order, so g must stay above the renderer and the target, which
// both use it. Each test gets a new fixture and so starts with an empty column map.
struct ChunkRenderFixture : ::testing::Test {
  static constexpr uint32_t kSide = 32;
  HeadlessGpu& g = headless();
  ChunkRenderer renderer{g.device, g.queue, gpu::TextureFormat::Rgba8UnormSrgb};
  Target target = make_target(g, kSide, kSide);

  // One frame with the identity matrix at full daylight; returns the centre pixel.
  Rgba frame(gpu::Color clear, std::vector<uint8_t>* image = nullptr) {
    renderer.prepare(g.queue, gfx::camera::IDENTITY, 1.0f, 0.0f, {});
    gpu::CommandEncoder encoder = g.device.create_command_encoder("test");
    {
      // The braces end the pass's lifetime before read_back takes over the encoder that recorded
      // it.
      gpu::RenderPass pass = encoder.begin_render_pass(pass_desc(target, clear));
      renderer.draw(pass, gfx::frustum::Frustum::from_view_proj(gfx::camera::IDENTITY));
    }
    std::vector<uint8_t> img = read_back(g, target, encoder);
    Rgba centre = pixel(img, kSide, kSide / 2, kSide / 2);
    // The centre pixel has been read by now, since the move leaves img without its contents.
    if (image) *image = std::move(img);
    return centre;
  }
};

// Nothing is uploaded, so the clear colour must survive the draw. The target is sRGB: red, green
// and blue are given linear and stored encoded, while alpha is stored as it is.
TEST_F(ChunkRenderFixture, ClearsToTheSkyOfFullDaylight) {
  std::vector<uint8_t> img;
  frame({0.32, 0.63, 0.92, 1.0}, &img);
  for (uint32_t y : {0u, kSide - 1}) {
    for (uint32_t x : {0u, kSide - 1}) {
      const Rgba p = pixel(img, kSide, x, y);
      EXPECT_NEAR(p.r, srgb_byte(0.32), 1);
      EXPECT_NEAR(p.g, srgb_byte(0.63), 1);
      EXPECT_NEAR(p.b, srgb_byte(0.92), 1);
      EXPECT_EQ(p.a, 255);
    }
  }
}

TEST_F(ChunkRenderFixture, UploadReplacesAndAnEmptyMeshRemoves) {
  ChunkMesh mesh;
  mesh.opaque = screen_quad(0.5f, texel_uv(kWhiteX, kWhiteY));
  renderer.upload(g.device, -3, 7, mesh);
  ASSERT_EQ(renderer.meshes.size(), 1u);
  const auto& chunk = renderer.meshes.at({-3, 7});
  // Columns are 16 blocks wide and 256 high: -3 x 16 = -48 and 7 x 16 = 112 give the lower corner.
  // Culling works on this box.
  EXPECT_EQ(chunk.min, (gfx::camera::Vec3{-48, 0, 112}));
  EXPECT_EQ(chunk.max, (gfx::camera::Vec3{-32, 256, 128}));
  ASSERT_TRUE(chunk.opaque);
  EXPECT_EQ(chunk.opaque->index_count, 6u);
  EXPECT_FALSE(chunk.cutout);
  EXPECT_FALSE(chunk.water);

  ChunkMesh water_only;
  water_only.water = screen_quad(0.5f, texel_uv(kWhiteX, kWhiteY));
  // The MeshSink overload takes no device. It replaces the column as a whole, so the opaque list
  // of the first upload must be gone and not merged with the new water.
  static_cast<voxel::stream::MeshSink&>(renderer).upload(-3, 7, water_only);
  ASSERT_EQ(renderer.meshes.size(), 1u);
  EXPECT_FALSE(renderer.meshes.at({-3, 7}).opaque);
  EXPECT_TRUE(renderer.meshes.at({-3, 7}).water);

  renderer.upload(g.device, -3, 7, ChunkMesh{});
  EXPECT_TRUE(renderer.meshes.empty());
  renderer.upload(g.device, 1, 1, ChunkMesh{});
  EXPECT_TRUE(renderer.meshes.empty()) << "an all-empty column gets no entry";

  renderer.upload(g.device, 0, 0, mesh);
  renderer.upload(g.device, 1, 0, mesh);
  // Removing a column that has no entry leaves the others alone.
  renderer.remove(5, 5);
  EXPECT_EQ(renderer.meshes.size(), 2u);
  renderer.remove(1, 0);
  EXPECT_EQ(renderer.meshes.size(), 1u);
  renderer.clear_meshes();
  EXPECT_TRUE(renderer.meshes.empty());
}

// The quads fill the screen whatever column they are filed under, so a black centre means the
// column's box was culled, not that its geometry lay off screen.
TEST_F(ChunkRenderFixture, OnlyColumnsInsideTheFrustumDraw) {
  // With the identity matrix the view volume is -1..1 in x and y and 0..1 in z: column
  // (0, 0) reaches into it, column (5, 0) starts at x = 80 beyond the right plane.
  struct Case {
    int32_t cx;
    bool drawn;
  } cases[] = {{0, true}, {5, false}, {-1, true}, {-2, false}};
  // Column -1 spans x = -16..0 and touches the volume; column -2 ends at x = -16, beyond the left
  // plane.
  const gpu::Color clear{0, 0, 0, 1};
  for (const auto& c : cases) {
    renderer.clear_meshes();
    ChunkMesh mesh;  // each list paints the screen white
    // The depths step nearer from list to list, so the depth test hides none of them and a single
    // list that escaped culling would turn the centre white.
    mesh.opaque = screen_quad(0.5f, texel_uv(kWhiteX, kWhiteY));
    mesh.cutout = screen_quad(0.4f, texel_uv(kWhiteX, kWhiteY));
    mesh.water = screen_quad(0.3f, texel_uv(kWhiteX, kWhiteY));
    renderer.upload(g.device, c.cx, 0, mesh);
    const Rgba p = frame(clear);
    EXPECT_EQ(p.r, c.drawn ? 255 : 0) << "column " << c.cx;
  }
}

TEST_F(ChunkRenderFixture, OpaqueFacesAreCulledFromBehind) {
  ChunkMesh mesh;
  MeshData back;  // clockwise on screen: seen from behind
  const auto uv = texel_uv(kWhiteX, kWhiteY);
  // These are the corners of screen_quad in the opposite order, which reverses the winding.
  back.quad_v({{{-1, -1, 0.5f}, {-1, 1, 0.5f}, {1, 1, 0.5f}, {1, -1, 0.5f}}}, {uv, uv, uv, uv}, {1, 1, 1, 1},
              {{{1, 0}, {1, 0}, {1, 0}, {1, 0}}}, false);
  mesh.opaque = back;
  renderer.upload(g.device, 0, 0, mesh);
  EXPECT_EQ(frame({0, 0, 0, 1}).r, 0) << "opaque back faces are culled";
  // The quad moves to the cutout list unchanged, so the different result comes from the pipeline
  // alone.
  mesh.opaque = {};
  mesh.cutout = back;
  renderer.upload(g.device, 0, 0, mesh);
  EXPECT_EQ(frame({0, 0, 0, 1}).r, 255) << "cutout faces show from both sides";
}

TEST_F(ChunkRenderFixture, WaterBlendsOverWhatLiesBehind) {
  // A translucent texel of a plain tile (not ore, not cloud) that the shader keeps.
  const assets::Atlas atlas = assets::build_atlas();
  int tx = -1, ty = -1;
  // The scan stops at the first match. For i = 5160, x = 40 and y = 20, which lies in tile 1 x 16
  // + 2 = 18.
  for (int i = 0; i < 256 * 256 && tx < 0; ++i) {
    const int x = i % 256, y = i / 256, tile = (y / 16) * 16 + x / 16;
    const bool special = (tile >= 12 && tile <= 15) || (tile >= 132 && tile <= 135) || (tile >= 146 && tile <= 153) ||
                         tile == 162 || tile == 165;
    const uint8_t a = atlas.pixels[size_t(i) * 4 + 3];
    // An alpha in this middle range leaves both the water and the background a visible share of
    // the result.
    if (!special && a >= 150 && a <= 220) tx = x, ty = y;
  }
  // This must stop the test before tx = -1 is used as an index below.
  ASSERT_GE(tx, 0) << "the atlas has no translucent texel";
  const uint8_t* c = &atlas.pixels[(size_t(ty) * 256 + size_t(tx)) * 4];
  // Blending happens on linear values, so the atlas bytes are decoded from sRGB first and the
  // expected sum is encoded again. Alpha is linear already and is just divided by 255.
  auto linear = [](int byte) {
    const double s = byte / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  const double alpha = c[3] / 255.0;

  const gpu::Color clear{0.0, 0.5, 1.0, 1.0};
  ChunkMesh mesh;
  mesh.water = screen_quad(0.5f, texel_uv(tx, ty));
  renderer.upload(g.device, 0, 0, mesh);
  const Rgba p = frame(clear);
  // The water counts with alpha and the background with the rest: a linear red of 0.5 at alpha 0.8
  // over a red of 0 gives 0.4.
  EXPECT_NEAR(p.r, srgb_byte(linear(c[0]) * alpha + clear.r * (1 - alpha)), 2);
  EXPECT_NEAR(p.g, srgb_byte(linear(c[1]) * alpha + clear.g * (1 - alpha)), 2);
  EXPECT_NEAR(p.b, srgb_byte(linear(c[2]) * alpha + clear.b * (1 - alpha)), 2);

  // Water writes no depth: an opaque face behind it, drawn first, still shows through.
  mesh.opaque = screen_quad(0.8f, texel_uv(kWhiteX, kWhiteY));
  renderer.upload(g.device, 0, 0, mesh);
  const Rgba over_white = frame(clear);
  // Red is the telling channel: the clear colour has none, so the (1 - alpha) share can come only
  // from the white quad behind. The example above would rise from 0.4 to 0.6.
  EXPECT_NEAR(over_white.r, srgb_byte(linear(c[0]) * alpha + 1.0 * (1 - alpha)), 2);
}

TEST_F(ChunkRenderFixture, DrawExtraUsesTheGivenPipelineAndSkipsAnEmptyMesh) {
  // Half shade sets this quad apart from a plain white one.
  const MeshData quad = screen_quad(0.5f, texel_uv(kWhiteX, kWhiteY), 0.5f);
  const gpu::Buffer vb = g.device.create_buffer_init({.label = "extra vb", .contents = bytes_of(quad.verts), .usage = gpu::BufferUsage::Vertex});
  const gpu::Buffer ib = g.device.create_buffer_init({.label = "extra ib", .contents = bytes_of(quad.indices), .usage = gpu::BufferUsage::Index});
  // Both rounds pass the same filled buffers, so the count argument alone decides whether anything
  // is drawn.
  for (uint32_t count : {0u, 6u}) {
    renderer.prepare(g.queue, gfx::camera::IDENTITY, 1.0f, 0.0f, {});
    gpu::CommandEncoder encoder = g.device.create_command_encoder("test");
    {
      gpu::RenderPass pass = encoder.begin_render_pass(pass_desc(target, {0, 0, 0, 1}));
      renderer.draw_extra_cutout(pass, vb, ib, count);
    }
    const Rgba p = pixel(read_back(g, target, encoder), kSide, kSide / 2, kSide / 2);
    // The shade halves the linear colour, so the stored byte is about 188 and not 128.
    EXPECT_NEAR(p.r, count == 0 ? 0 : srgb_byte(0.5), 1) << "count " << count;
  }
}

}  // namespace
