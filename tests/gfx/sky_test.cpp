// The sky models: the sun's height range, the moon by direction and phase, the clouds by
// cloudiness with their hashed placement and sun-facing shades, the crack stages and the ping.
#include "gfx/sky.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "assets/png.hpp"
#include "gfx/camera.hpp"
#include "gfx/chunk_render.hpp"
#include "gpu_fixture.hpp"
#include "model_helpers.hpp"

namespace {

using namespace gfx::entity_render;
using namespace model_test;

constexpr Vec3 kDown = {0, -1, 0};  // a sun below the horizon

// The clouds have a list of their own because they are drawn with another pipeline than the sun
// and moon.
struct Sky {
  EntityMeshBuilder models, clouds;
};
// Builds both lists afresh for every call, so box numbers start at 0 and no earlier sky can affect
// the counts.
Sky sky(Vec3 camera, float time, Vec3 sun, Vec3 moon, uint8_t phase, float cloudiness) {
  Sky s;
  build_sky(s.models, s.clouds, camera, time, sun, moon, phase, cloudiness);
  return s;
}

TEST(Sun, CubeAndHaloAroundTheSunPoint) {
  const Sky s = sky({0, 0, 0}, 0.0f, {0, 1, 0}, {0, -1, 0}, 4, 0.0f);
  // One sun cube and six halo cubes. The moon is below the horizon here, so it adds no box in
  // spite of its phase.
  ASSERT_EQ(box_count(s.models), 7u);
  const auto [lo, hi] = box_bounds(s.models, 0);
  // The sun's centre is 210 from the camera and its cube is 10 wide: 210 - 5 = 205 and 210 + 5 =
  // 215.
  EXPECT_FLOAT_EQ(lo[1], 205.0f);
  EXPECT_FLOAT_EQ(hi[1], 215.0f);
  EXPECT_FLOAT_EQ(hi[0] - lo[0], 10.0f);
  EXPECT_EQ(face_tile(s.models, 0, 0), 138);
  // The bases lie around y 208, which is 2 below the sun's centre: 8 to each side, and 208 + 8 =
  // 216 and 208 - 8 = 200 for the upper and lower cubes.
  const Vec3 halo[6] = {{8, 208, 0}, {-8, 208, 0}, {0, 216, 0}, {0, 200, 0}, {0, 208, 8}, {0, 208, -8}};
  for (size_t k = 0; k < 6; ++k) {
    // Box 0 is the sun itself, so halo cube k is box k + 1.
    expect_near(box_base(s.models, k + 1), halo[k], 1e-4f, "halo cube");
    EXPECT_EQ(face_tile(s.models, k + 1, 0), 24);
  }
  for (const ChunkVertex& v : s.models.verts) {
    // No sky light and full torch light: the day-night factor scales only the sky light, so the
    // sun keeps its brightness at dusk.
    EXPECT_EQ(v.light[0], 0.0f);
    EXPECT_EQ(v.light[1], 1.0f);
  }
}

TEST(Sun, DrawnUntilAboutSevenDegreesBelowTheHorizon) {
  // The limit applies to the height of the normalised direction. 7 degrees down is about -0.122;
  // the first case comes to -0.109 and is drawn, the second to -0.129 and is not.
  struct Case {
    Vec3 sun;
    bool drawn;
  } cases[] = {{{0, -0.11f, 1}, true}, {{0, -0.13f, 1}, false}, {{0, 0.5f, 0.5f}, true},
               {{0, 0, 0}, false},  // a direction of no length says nothing about the sun
               {{NAN, 1, 0}, false}};
  for (const Case& c : cases) {
    const Sky s = sky({0, 0, 0}, 0.0f, c.sun, {0, -1, 0}, 4, 0.0f);
    EXPECT_EQ(box_count(s.models), c.drawn ? 7u : 0u) << c.sun[0] << " " << c.sun[1] << " " << c.sun[2];
  }
  // The distance is along the normalised direction.
  const Sky s = sky({1, 2, 3}, 0.0f, {0, 0, 5}, kDown, 0, 0.0f);
  // The direction (0, 0, 5) becomes (0, 0, 1), so the centre is at z 3 + 210 = 213. Without
  // normalising it would be five times as far away.
  expect_near(box_centre(s.models, 0), {1, 2, 213}, 1e-4f, "sun centre");
}

TEST(Moon, AboveTheHorizonOnlyWithATileAndMirrorByPhase) {
  // The sun is down in these calls, so the count is the moon's alone. Its limit lies between a
  // height of 0.03 and 0.05, above the horizon, unlike the sun's.
  EXPECT_EQ(box_count(sky({0, 0, 0}, 0, kDown, {0, 0.03f, 1}, 4, 0).models), 0u);
  EXPECT_EQ(box_count(sky({0, 0, 0}, 0, kDown, {0, 0.05f, 1}, 4, 0).models), 1u);
  // Phase 0 has no tile, so there is no moon even straight overhead.
  EXPECT_EQ(box_count(sky({0, 0, 0}, 0, kDown, {0, 1, 0}, 0, 0).models), 0u);
  // Phases 5 to 7 reuse the tiles of 3 to 1, mirrored. Phases beyond 7 fall back to tile 163,
  // mirrored, instead of reading some other tile.
  struct Case {
    uint8_t phase;
    int tile;
    bool mirrored;
  } cases[] = {{1, 62, false}, {2, 164, false}, {3, 163, false}, {4, 163, false}, {5, 163, true},
               {6, 164, true}, {7, 62, true},   {8, 163, true},  {255, 163, true}};
  for (const Case& c : cases) {
    const Sky s = sky({5, 60, 5}, 0, kDown, {0, 1, 0}, c.phase, 0);
    ASSERT_EQ(box_count(s.models), 1u) << "phase " << int(c.phase);
    EXPECT_EQ(face_tile(s.models, 0, 0), c.tile) << "phase " << int(c.phase);
    // The moon is 190 away, nearer than the sun: 60 + 190 = 250.
    expect_near(box_centre(s.models, 0), {5, 250, 5}, 1e-4f, "moon centre");
    // Mirroring turns the box's across vector round while its length stays 8, so the same tile
    // serves both halves of the cycle.
    EXPECT_NEAR(box_across(s.models, 0)[0], c.mirrored ? -8.0f : 8.0f, 1e-5f) << "phase " << int(c.phase);
  }
}

// The count follows 20 + 6 * cloudiness: 0.35 gives 22.1 and so 22, and 0.5 gives 23. Values
// outside 0..1 are clamped and NaN counts as 0. The tile changes somewhere between 0.35 and 0.5.
TEST(Clouds, CountAndTileByCloudiness) {
  struct Case {
    float cloudiness;
    size_t count;
    int tile;
  } cases[] = {{0.0f, 20, 162}, {0.35f, 22, 162}, {0.5f, 23, 165}, {1.0f, 26, 165}, {-3.0f, 20, 162},
               {NAN, 20, 162},  {1e9f, 26, 165}};
  for (const Case& c : cases) {
    const Sky s = sky({0, 80, 0}, 3.0f, {0, 1, 0}, kDown, 0, c.cloudiness);
    ASSERT_EQ(box_count(s.clouds), c.count) << c.cloudiness;
    // Six faces of two triangles each make 36 indices for a box.
    EXPECT_EQ(s.clouds.indices.size(), c.count * 36) << c.cloudiness;
    for (size_t k = 0; k < c.count; ++k) EXPECT_EQ(face_tile(s.clouds, k, 3), c.tile) << c.cloudiness;
    for (const ChunkVertex& v : s.clouds.verts) {
      EXPECT_EQ(v.light[0], 1.0f);
      // The torch share does not follow the day-night factor, so clouds keep some light at night.
      EXPECT_EQ(v.light[1], 0.4f);
    }
    EXPECT_EQ(box_count(s.models), 7u) << "the sun stays in the model list";
  }
}

TEST(Clouds, FirstCloudPlacementAndDrift) {
  const Sky s = sky({10, 70, -5}, 10.0f, {0, 1, 0}, kDown, 0, 0.0f);
  const auto [lo, hi] = box_bounds(s.clouds, 0);
  // Fixed numbers tie down the hash, the drift over 10 seconds and the size together: a change in
  // any of them moves this box.
  expect_near(lo, {-10.468f, 120.690f, 94.421f}, 2e-3f, "cloud 0 min");
  expect_near(hi, {21.390f, 123.936f, 109.604f}, 2e-3f, "cloud 0 max");
  // Every cloud stays inside the 240-unit square round the camera, however long it drifts.
  for (float t : {0.0f, 100.0f, 1e5f}) {
    const Sky later = sky({10, 70, -5}, t, {0, 1, 0}, kDown, 0, 0.0f);
    for (size_t k = 0; k < box_count(later.clouds); ++k) {
      const Vec3 base = box_base(later.clouds, k);
      EXPECT_GE(base[0], 10.0f - 120.0f) << t;
      // The upper bound is excluded, as the drift wraps round: a cloud reaching +120 comes in
      // again at -120.
      EXPECT_LT(base[0], 10.0f + 120.0f) << t;
      EXPECT_GE(base[1], 116.0f);
      EXPECT_LT(base[1], 126.0f);
    }
  }
  EXPECT_EQ(cloud_hash(0), 0.0f);
  // The largest input must still hash below 1, so that a placement scaled by the hash stays short
  // of its upper end.
  EXPECT_LT(cloud_hash(0xFFFFFFFFu), 1.0f);
}

TEST(Clouds, FacesTowardTheSunAreBrighterAndRainDarkens) {
  const Sky dry = sky({0, 0, 0}, 0, {0, 1, 0}, kDown, 0, 0.0f);
  const float want_dry[6] = {0.78f, 0.78f, 1.1f, 0.78f, 0.78f, 0.78f};
  // Each face has four vertices of its own, so face f starts at vertex 4 * f. With the sun
  // overhead only the top face is bright.
  for (int f = 0; f < 6; ++f) EXPECT_NEAR(dry.clouds.verts[4 * size_t(f)].shade, want_dry[f], 1e-5f) << "face " << f;
  const Sky wet = sky({0, 0, 0}, 0, {0, 1, 0}, kDown, 0, 1.0f);
  // Full cloudiness multiplies every shade tested here by 0.88, so the top stays brighter than the
  // underside: 0.968 against 0.686.
  EXPECT_NEAR(wet.clouds.verts[4 * POS_Y].shade, 0.88f * 1.1f, 1e-5f);
  EXPECT_NEAR(wet.clouds.verts[4 * NEG_Y].shade, 0.88f * 0.78f, 1e-5f);
  // A low sun lights the sides, and no shade leaves 0.55..1.15.
  const Sky low = sky({0, 0, 0}, 0, {-1, 0, 0}, kDown, 0, 0.0f);
  EXPECT_NEAR(low.clouds.verts[4 * NEG_X].shade, 1.1f, 1e-5f);
  EXPECT_NEAR(low.clouds.verts[4 * POS_X].shade, 0.78f, 1e-5f);
}

TEST(Crack, StageByProgressOverTheGrownCell) {
  // The stage is four times the progress, rounded down and held to 0..3: 0.24 gives 0.96 and tile
  // 90, 0.25 gives 1 and tile 91, and 1.0 gives 4, held to tile 93. The huge value must be held
  // before it becomes an int, since converting it would be undefined.
  struct Case {
    float progress;
    int tile;
  } cases[] = {{0.0f, 90}, {0.24f, 90}, {0.25f, 91}, {0.5f, 92}, {0.75f, 93}, {1.0f, 93},
               {7.0f, 93}, {-1.0f, 90}, {NAN, 90},  {1e30f, 93}};
  for (const Case& c : cases) {
    EntityMeshBuilder b;
    build_crack(b, {-3, 40, 7}, c.progress, LightPair{0.2f, 0.3f});
    ASSERT_EQ(box_count(b), 1u);
    for (int f = 0; f < 6; ++f) EXPECT_EQ(face_tile(b, 0, f), c.tile) << c.progress;
  }
  EntityMeshBuilder b;
  build_crack(b, {-3, 40, 7}, 0.5f, LightPair{0.2f, 0.3f});
  const auto [lo, hi] = box_bounds(b, 0);
  // The box is 0.006 larger than the cell on each side. With equal sizes the cracks and the
  // block's own faces would lie at the same depth and flicker.
  expect_near(lo, {-3.006f, 39.994f, 6.994f}, 1e-5f, "crack min");
  expect_near(hi, {-1.994f, 41.006f, 8.006f}, 1e-5f, "crack max");
  EXPECT_EQ(b.verts[0].light[1], 0.3f);
}

TEST(Ping, BeamAndAnIconFacingTheViewerThatFadingShrinks) {
  EntityMeshBuilder b;
  build_ping(b, {4, 60, 4}, {4, 62, 14}, 0.0f, 1.0f);
  // The beam is a box and takes the first 24 vertices, so the icon starts at vertex 24. At least
  // its front and back quads must follow.
  ASSERT_GE(b.verts.size(), 24u + 8u);
  const auto [lo, hi] = box_bounds(b, 0);
  EXPECT_NEAR(hi[0] - lo[0], 0.22f, 1e-5f);
  EXPECT_NEAR(hi[1] - lo[1], 12.0f, 1e-5f);
  EXPECT_EQ(face_tile(b, 0, 0), 138);
  // The icon: its front at +z toward the viewer, centred on the beam, 1.7 up at time 0.
  expect_near(pos(b, 24), {4 - 0.575f, 60 + 1.7f + 1.15f, 4 + 1.15f / 32}, 1e-4f, "icon front top-left");
  // Two opposite corners fix the size and place of the icon: 0.575 is half its width of 1.15, and
  // its front lies 1.15 / 32 before the beam's axis.
  expect_near(pos(b, 26), {4 + 0.575f, 60 + 1.7f, 4 + 1.15f / 32}, 1e-4f, "icon front bottom-right");
  EXPECT_EQ(tile_at(b, 24), 81);
  for (const ChunkVertex& v : b.verts) {
    EXPECT_EQ(v.light[0], 0.5f);
    EXPECT_EQ(v.light[1], 1.0f);
  }

  EntityMeshBuilder gone;
  // At strength 0 the shapes are still built, but with no width, so nothing of them can be seen.
  build_ping(gone, {4, 60, 4}, {4, 62, 14}, 2.0f, 0.0f);
  const auto [glo, ghi] = box_bounds(gone, 0);
  EXPECT_EQ(ghi[0] - glo[0], 0.0f);
  EXPECT_EQ(ghi[2] - glo[2], 0.0f);
  // Compared with the icon's own first vertex and not with a fixed point, because its height
  // depends on the time, which is 2 here.
  const Vec3 icon = pos(gone, 24);
  for (size_t v = 24; v < gone.verts.size(); ++v) expect_near(pos(gone, v), icon, 1e-6f, "zero-size icon");
}

// The sky drawn as the frame draws it: the model list with the cutout pipeline, the clouds
// with the cloud pipeline, seen from a camera turned toward the sun. The picture is kept.
TEST(SkyRender, SunAndCloudsReachTheScreen) {
  using namespace gfx_test;
  auto& g = headless();
  gfx::chunk_render::ChunkRenderer renderer(g.device, g.queue, gpu::TextureFormat::Rgba8UnormSrgb);
  constexpr uint32_t kW = 320, kH = 180;
  const Target target = make_target(g, kW, kH);
  const Vec3 eye = {0, 100, 0}, sun = {0.5784884f, 0.7962211f, 0.177153f};
  // The moon is opposite the sun and so below the horizon; only the sun and the clouds can appear
  // in the picture.
  Sky s = sky(eye, 1.4f, sun, {-sun[0], -sun[1], -sun[2]}, 4, 0.0f);
  EntityRenderer models, clouds;
  const auto model_mesh = models.upload(g.device, g.queue, s.models);
  const auto cloud_mesh = clouds.upload(g.device, g.queue, s.clouds);
  // Stops here when either upload gives no mesh, because both are dereferenced below.
  ASSERT_TRUE(model_mesh && cloud_mesh);

  // The camera looks along the sun's direction, which puts the sun in the middle of the picture.
  const gfx::camera::Mat4 view_proj = gfx::camera::mul(gfx::camera::proj_matrix(float(kW) / float(kH), 70.0f),
                                                       gfx::camera::view_matrix(eye, sun));
  renderer.prepare(g.queue, view_proj, 1.0f, 1.4f, {});
  gpu::CommandEncoder encoder = g.device.create_command_encoder("sky test");
  const gpu::Color clear{0.32, 0.63, 0.92, 1};
  {
    gpu::RenderPass pass = encoder.begin_render_pass(pass_desc(target, clear));
    renderer.draw_extra(pass, renderer.cutout_pipeline, model_mesh->vertex_buffer, model_mesh->index_buffer,
                        model_mesh->index_count);
    // The clouds blend with what is already there, so they come after the sun.
    renderer.draw_extra(pass, renderer.cloud_pipeline, cloud_mesh->vertex_buffer, cloud_mesh->index_buffer,
                        cloud_mesh->index_count);
  }
  const std::vector<uint8_t> img = read_back(g, target, encoder);
  // Written before the colour checks, so the picture is there to look at when one of them fails.
  EXPECT_TRUE(assets::png::write(std::string(QV_TEST_OUTPUT_DIR) + "/sky_toward_sun.png", kW, kH, img));

  // The clear colour is given in linear values and stored as sRGB, so it is encoded before
  // comparing it with pixel bytes.
  const int sky_r = srgb_byte(0.32), sky_b = srgb_byte(0.92);
  // The sun fills the middle of the view, warm and far from the sky's blue.
  const Rgba centre = pixel(img, kW, kW / 2, kH / 2);
  // The sky has more blue than red, so red ahead by more than 40 can only come from the sun being
  // drawn there.
  EXPECT_GT(centre.r, centre.b + 40) << centre.r << " " << centre.g << " " << centre.b;
  // Clouds cover part of the rest: pixels that are neither the clear sky nor the sun.
  size_t cloudy = 0;
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) {
      const Rgba p = pixel(img, kW, x, y);
      // Red away from the sky's rules out the clear background, more blue than red rules out the
      // warm sun, and blue near the sky's rules out dark or odd pixels.
      if (std::abs(p.r - sky_r) > 12 && p.b > p.r && std::abs(p.b - sky_b) < 60) ++cloudy;
    }
  }
  // At least a fiftieth of the picture: 320 * 180 / 50 = 1152 pixels.
  EXPECT_GT(cloudy, size_t{kW * kH / 50});
}

}  // namespace
