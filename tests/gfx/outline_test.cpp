// The block outline and the crosshair: their vertices, and what they leave on the screen
// against the world's depth.
#include "gfx/outline.hpp"

#include <gtest/gtest.h>

#include "assets/atlas.hpp"
#include "gfx/chunk_render.hpp"
#include "gpu_fixture.hpp"

namespace {

using namespace gfx_test;
using gfx::outline::LineRenderer;

TEST(Outline, VerticesHugTheCellFromOutside) {
  const auto v = gfx::outline::outline_vertices({0, 64, 0});
  // The first line: the bottom square's edge along +x at the low z side.
  EXPECT_FLOAT_EQ(v[0], -0.004f);
  EXPECT_FLOAT_EQ(v[1], 63.996f);
  EXPECT_FLOAT_EQ(v[2], -0.004f);
  EXPECT_FLOAT_EQ(v[3], 1.004f);
  EXPECT_FLOAT_EQ(v[4], 63.996f);
  EXPECT_FLOAT_EQ(v[5], -0.004f);
  // Every line runs along one axis, and each of the 12 cube edges comes once.
  std::vector<std::array<float, 6>> edges;
  for (int line = 0; line < 12; ++line) {
    const float* a = &v[line * 6];
    const float* b = a + 3;
    int differing = 0;
    for (int k = 0; k < 3; ++k) differing += a[k] != b[k];
    EXPECT_EQ(differing, 1) << "line " << line;
    std::array<float, 6> e = {a[0], a[1], a[2], b[0], b[1], b[2]};
    if (std::lexicographical_compare(b, b + 3, a, a + 3)) e = {b[0], b[1], b[2], a[0], a[1], a[2]};
    for (const auto& seen : edges) EXPECT_NE(seen, e) << "line " << line << " repeats an edge";
    edges.push_back(e);
  }
  // The vertical edges come last.
  for (int line = 8; line < 12; ++line) EXPECT_NE(v[line * 6 + 1], v[line * 6 + 4]);
  const auto far = gfx::outline::outline_vertices({-7, 0, 255});
  EXPECT_FLOAT_EQ(far[0], -7.004f);
  EXPECT_FLOAT_EQ(far[2], 254.996f);
}

TEST(Outline, CrosshairSpansTwelvePixels) {
  struct Case {
    uint32_t w, h;
    float a, b;
  } cases[] = {{1280, 720, 0.009375f, 12.0f / 720.0f}, {0, 720, 12.0f, 12.0f / 720.0f}, {800, 0, 0.015f, 12.0f}};
  for (const auto& c : cases) {
    const auto v = gfx::outline::crosshair_vertices(c.w, c.h);
    const std::array<float, 12> expected = {-c.a, 0, 0, c.a, 0, 0, 0, -c.b, 0, 0, c.b, 0};
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(v[i], expected[i]) << c.w << " x " << c.h << " element " << i;
  }
}

constexpr int kWhiteX = (assets::TILE_WHITE & 15) * 16 + 8, kWhiteY = (assets::TILE_WHITE >> 4) * 16 + 8;

struct LinesFixture : ::testing::Test {
  static constexpr uint32_t kSide = 63;  // odd: the centre lines run through pixel centres
  HeadlessGpu& g = headless();
  gfx::chunk_render::ChunkRenderer world{g.device, g.queue, gpu::TextureFormat::Rgba8UnormSrgb};
  LineRenderer lines{g.device, gpu::TextureFormat::Rgba8UnormSrgb};
  Target target = make_target(g, kSide, kSide);
  // Looking along -z at cell (0, 0, 0) from 3 blocks in front of it.
  gfx::camera::Mat4 view_proj =
      gfx::camera::mul(gfx::camera::proj_matrix(1.0f, 70.0f), gfx::camera::view_matrix({0.5f, 0.5f, 4.0f}, {0, 0, -1}));

  // A white square facing the camera at depth z, x and y from -size to 1 + size.
  void add_face(voxel::mesher::ChunkMesh& mesh, float z, float size) {
    const std::array<float, 2> uv = {(kWhiteX + 0.5f) / 256.0f, (kWhiteY + 0.5f) / 256.0f};
    mesh.opaque.quad_v({{{-size, -size, z}, {1 + size, -size, z}, {1 + size, 1 + size, z}, {-size, 1 + size, z}}},
                       {uv, uv, uv, uv}, {1, 1, 1, 1}, {{{1, 0}, {1, 0}, {1, 0}, {1, 0}}}, false);
  }

  std::vector<uint8_t> frame(std::optional<gfx::outline::Cell> cell, bool crosshair) {
    world.prepare(g.queue, view_proj, 1.0f, 0.0f, {});
    lines.prepare(g.queue, view_proj, cell, kSide, kSide);
    gpu::CommandEncoder encoder = g.device.create_command_encoder("test");
    {
      gpu::RenderPass pass = encoder.begin_render_pass(pass_desc(target, {0.3, 0.3, 0.3, 1}));
      world.draw(pass, gfx::frustum::Frustum::from_view_proj(view_proj));
      lines.draw(pass, crosshair);
    }
    return read_back(g, target, encoder);
  }

  // Pixels darker than both the grey clear and the white faces: the outline's colour
  // blended over either of them.
  static int dark_pixels(const std::vector<uint8_t>& img) {
    int n = 0;
    for (size_t i = 0; i < img.size(); i += 4) n += img[i] < srgb_byte(0.3) - 10;
    return n;
  }
};

TEST_F(LinesFixture, OutlineShowsOnItsBlockAndHidesBehindANearerOne) {
  voxel::mesher::ChunkMesh mesh;
  add_face(mesh, 1.0f, 0.0f);  // the front face of the target block itself
  world.upload(g.device, 0, 0, mesh);
  EXPECT_GT(dark_pixels(frame(gfx::outline::Cell{0, 0, 0}, false)), 40) << "the outline wins against its own faces";
  EXPECT_EQ(dark_pixels(frame(std::nullopt, false)), 0) << "no target, no outline";

  add_face(mesh, 2.0f, 1.0f);  // a nearer, larger block face between camera and target
  world.upload(g.device, 0, 0, mesh);
  EXPECT_EQ(dark_pixels(frame(gfx::outline::Cell{0, 0, 0}, false)), 0);
}

TEST_F(LinesFixture, CrosshairCentreIsWhiteOverEverything) {
  voxel::mesher::ChunkMesh mesh;
  add_face(mesh, 3.5f, 5.0f);  // right in front of the camera
  world.clear_meshes();
  const std::vector<uint8_t> none = frame(std::nullopt, true);
  // 0.85 white over the 0.3 grey clear; the centre pixel lies on both lines and is
  // blended twice.
  const double once = 0.85 + 0.3 * 0.15;
  const int expected = srgb_byte(once);
  const Rgba centre = pixel(none, kSide, kSide / 2, kSide / 2);
  EXPECT_NEAR(centre.r, srgb_byte(0.85 + once * 0.15), 1);
  EXPECT_NEAR(centre.b, srgb_byte(0.85 + once * 0.15), 1);
  EXPECT_EQ(centre.a, 255);
  // Six pixels to each side of the centre, and nothing off the two lines.
  EXPECT_NEAR(pixel(none, kSide, kSide / 2 - 5, kSide / 2).r, expected, 1);
  EXPECT_NEAR(pixel(none, kSide, kSide / 2, kSide / 2 + 5).r, expected, 1);
  EXPECT_EQ(pixel(none, kSide, kSide / 2 - 3, kSide / 2 - 3).r, srgb_byte(0.3));
  EXPECT_EQ(pixel(none, kSide, kSide / 2 - 9, kSide / 2).r, srgb_byte(0.3));

  world.upload(g.device, 0, 0, mesh);
  const std::vector<uint8_t> over_block = frame(std::nullopt, true);
  EXPECT_NEAR(pixel(over_block, kSide, kSide / 2, kSide / 2).r, 255, 1) << "depth never hides the crosshair";

  world.clear_meshes();
  const std::vector<uint8_t> hidden = frame(std::nullopt, false);
  EXPECT_EQ(pixel(hidden, kSide, kSide / 2, kSide / 2).r, srgb_byte(0.3)) << "show_crosshair false draws nothing";
}

}  // namespace
