// The shared world pass: its projection helpers, and the order it draws in (the world,
// then the lines, then the HUD over everything), cleared to the frame's sky.
#include "gfx/world_pass.hpp"

#include <gtest/gtest.h>

#include "assets/atlas.hpp"
#include "gfx/chunk_render.hpp"
#include "gfx/outline.hpp"
#include "gfx/ui.hpp"
#include "gpu_fixture.hpp"

namespace {

using namespace gfx_test;
namespace world_pass = gfx::world_pass;

// Renders small frames through the shared pass and judges the drawing order from single pixels.
// The fixture uploads one white face and keeps it for the whole test; its frame helper then
// prepares the world, lines and HUD for a camera, records the pass and reads the image back.
// Turning the camera towards the face or away from it chooses whether a pixel shows world or sky.
// The aspect check needs no GPU and covers a height of zero, where a plain division would not give
// a finite ratio.
TEST(WorldPass, AspectCountsAZeroHeightAsOne) {
  EXPECT_FLOAT_EQ(world_pass::aspect(1280, 720), 1280.0f / 720.0f);
  EXPECT_FLOAT_EQ(world_pass::aspect(1280, 0), 1280.0f);
  EXPECT_FLOAT_EQ(world_pass::aspect(0, 0), 0.0f);
}

struct WorldPassFixture : ::testing::Test {
  // Odd, so there is a true middle pixel: 63 / 2 is 31, with 31 pixels on either side of it.
  static constexpr uint32_t kSide = 63;
  static constexpr std::array<double, 4> kSky = {0.2, 0.4, 0.6, 1.0};
  // Declared before the renderers and the target, because members are initialised in declaration
  // order and their initialisers use g.
  HeadlessGpu& g = headless();
  gfx::chunk_render::ChunkRenderer world{g.device, g.queue, gpu::TextureFormat::Rgba8UnormSrgb};
  gfx::outline::LineRenderer lines{g.device, gpu::TextureFormat::Rgba8UnormSrgb};
  gfx::ui::UiRenderer ui{g.device, g.queue, gpu::TextureFormat::Rgba8UnormSrgb};
  Target target = make_target(g, kSide, kSide);

  void SetUp() override {
    // A large white face at z = 0, facing +z.
    const int wx = (assets::TILE_WHITE & 15) * 16 + 8, wy = (assets::TILE_WHITE >> 4) * 16 + 8;
    // The low four bits of the tile number are its column and the rest its row, in tiles of 16
    // texels: tile 18 would give column 2 and row 1, so texel (40, 24). The half moves to the
    // texel's centre. All four corners share this point, so the texture adds no variation across
    // the face.
    const std::array<float, 2> uv = {(wx + 0.5f) / 256.0f, (wy + 0.5f) / 256.0f};
    voxel::mesher::ChunkMesh mesh;
    mesh.opaque.quad_v({{{-20, -20, 0}, {20, -20, 0}, {20, 20, 0}, {-20, 20, 0}}}, {uv, uv, uv, uv}, {1, 1, 1, 1},
                       {{{1, 0}, {1, 0}, {1, 0}, {1, 0}}}, false);
    world.upload(g.device, 0, 0, mesh);
  }

  std::vector<uint8_t> frame(gfx::camera::Vec3 forward, bool with_lines) {
    const gfx::camera::Mat4 view_proj = world_pass::view_proj({{0.5f, 0.5f, 4.0f}, forward, 1.0f, 70.0f});
    world.prepare(g.queue, view_proj, 1.0f, 0.0f, {});
    lines.prepare(g.queue, view_proj, std::nullopt, kSide, kSide);
    // A test may call frame twice, so each call starts its HUD from an empty list.
    ui.verts.clear();
    ui.solid(0, 0, 10, 10, {0.0f, 0.0f, 1.0f, 1.0f});
    ui.flush(g.device, g.queue, kSide, kSide);
    gpu::CommandEncoder encoder = g.device.create_command_encoder("test");
    // show_crosshair stays true in both cases; it is the null renderer alone that leaves the
    // crosshair out.
    world_pass::record(encoder,
                       {.label = "test pass",
                        .color = target.color.create_view(),
                        .depth = target.depth.create_view(),
                        .clear_color = kSky,
                        .view_proj = view_proj},
                       world, {}, {.renderer = with_lines ? &lines : nullptr, .show_crosshair = true}, ui);
    return read_back(g, target, encoder);
  }
};

TEST_F(WorldPassFixture, HudDrawsOverTheWorldAndTheSkyFillsTheRest) {
  const std::vector<uint8_t> facing = frame({0, 0, -1}, false);
  const Rgba corner = pixel(facing, kSide, 2, 2);
  // Zero red tells the HUD quad from both things it could be hidden by, since the white face and
  // the sky each have some red.
  EXPECT_EQ(corner.r, 0);
  EXPECT_EQ(corner.b, 255) << "the HUD quad lies over the world face";
  const Rgba face = pixel(facing, kSide, 40, 40);
  EXPECT_GT(face.r, srgb_byte(kSky[0]) + 20) << "the lit white face, not the sky";
  EXPECT_EQ(pixel(facing, kSide, kSide / 2, kSide / 2).r, face.r) << "no crosshair without the lines";

  const std::vector<uint8_t> away = frame({0, 0, 1}, false);
  const Rgba sky = pixel(away, kSide, 40, 40);
  EXPECT_NEAR(sky.r, srgb_byte(kSky[0]), 1);
  EXPECT_NEAR(sky.g, srgb_byte(kSky[1]), 1);
  EXPECT_NEAR(sky.b, srgb_byte(kSky[2]), 1);
  EXPECT_EQ(pixel(away, kSide, 2, 2).b, 255) << "the HUD is drawn whatever the camera sees";
}

TEST_F(WorldPassFixture, LinesDrawTheCrosshairOverTheWorld) {
  const std::vector<uint8_t> lined = frame({0, 0, 1}, true);
  const Rgba centre = pixel(lined, kSide, kSide / 2, kSide / 2);
  EXPECT_GT(centre.r, srgb_byte(kSky[0]) + 40) << "the white crosshair over the sky";
  // Pixel (40, 40) lies outside both the crosshair and the 10 pixel HUD quad, so it must still be
  // plain sky.
  EXPECT_NEAR(pixel(lined, kSide, 40, 40).r, srgb_byte(kSky[0]), 1);
}

}  // namespace
