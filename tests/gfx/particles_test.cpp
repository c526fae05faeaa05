// Particles: the bursts and their draws, rain and its limits, the step against solid
// blocks, the camera-facing quads and their light, and the GPU buffers that only grow.
#include "gfx/particles.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "gpu_fixture.hpp"
#include "voxel/rng.hpp"
#include "voxel/world.hpp"

namespace {

using gfx::particles::Particle;
using gfx::particles::Particles;
using gfx::particles::Vec3;

float length(Vec3 v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// One loaded column (0, 0): stone up to y 9, open sky above; the cells below y 10 dark.
struct ParticleWorld : ::testing::Test {
  voxel::world::World world{7};
  Particles p;

  // Gives the fixture one hand-made column, so the tests can reach lit sky, dark stone and, at any
  // x or z outside 0..15, unloaded ground.
  void SetUp() override {
    voxel::chunk::Chunk chunk;
    for (int y = 0; y < 256; ++y) {
      for (int z = 0; z < 16; ++z) {
        for (int x = 0; x < 16; ++x) {
          const size_t i = voxel::chunk::cell_index(x, y, z);
          chunk.blocks[i] = y < 10 ? voxel::block::STONE : voxel::block::AIR;
          // The high four bits hold the sky light and the low four the torch light, so 0xF0 is sky
          // 15 with no torch and 0x00 is full darkness.
          chunk.light[i] = y < 10 ? 0x00 : 0xF0;
        }
      }
    }
    world.chunks.insert_or_assign(voxel::chunk::ChunkPos{0, 0}, std::move(chunk));
  }
  // Writes the light cell directly, so nothing spreads to its neighbours. It works only inside
  // column (0, 0), where world and in-chunk x and z are the same numbers.
  void set_light(int x, int y, int z, uint8_t light) {
    world.find({0, 0})->light[voxel::chunk::cell_index(x, y, z)] = light;
  }
};

// The generator state after `times` draws.
uint32_t step(uint32_t s, int times) {
  // Replays the generator from the same start. Comparing states afterwards catches a burst that
  // takes one draw too many or too few, even when its particles look right.
  voxel::rng::Rng rng{s};
  for (int i = 0; i < times; ++i) rng.next_u32();
  return rng.state;
}

TEST(ParticleBursts, EachParticleTakesItsOwnDraws) {
  struct Case {
    const char* name;
    void (*burst)(Particles&, size_t);
    // Draws for one particle, not for the burst: five icon pieces must move the generator by 5 * 8
    // = 40 steps, five block crumbs by 5 * 11 = 55.
    int draws;
  } cases[] = {
      {"icon", [](Particles& p, size_t n) { p.burst_icon(45, {1, 2, 3}, n); }, 8},
      {"block", [](Particles& p, size_t n) { p.burst_block(voxel::block::GRASS, {1, 2, 3}, n); }, 11},
      {"sparkle", [](Particles& p, size_t n) { p.burst_sparkle({1, 2, 3}, n); }, 10},
      {"redstone", [](Particles& p, size_t n) { p.burst_redstone({1, 2, 3}, n); }, 10},
  };
  for (const Case& c : cases) {
    Particles p;
    EXPECT_EQ(p.rng, 0x9E8A718Eu);
    // A burst of zero must leave the generator alone as well as the list, or the step count after
    // the burst of five would not match.
    c.burst(p, 0);
    EXPECT_TRUE(p.particles.empty()) << c.name;
    EXPECT_EQ(p.rng, 0x9E8A718Eu) << c.name;
    c.burst(p, 5);
    EXPECT_EQ(p.particles.size(), 5u) << c.name;
    EXPECT_EQ(p.rng, step(0x9E8A718Eu, 5 * c.draws)) << c.name;
    for (const Particle& q : p.particles) {
      EXPECT_FALSE(q.rain || q.self_lit) << c.name;
      EXPECT_GT(q.life, 0.3f) << c.name;
      // uv holds the low corner in [0] and [1] and the high corner in [2] and [3], so this rules
      // out an empty or flipped rectangle.
      EXPECT_GT(q.uv[2], q.uv[0]) << c.name;
    }
  }
}

TEST(ParticleBursts, PiecesComeFromTheRightTiles) {
  Particles p;
  p.burst_icon(45, {0, 0, 0}, 1);
  // Tile 45 is column 45 & 15 = 13 and row 45 >> 4 = 2 of a 16 x 16 atlas. The icon piece shows
  // the whole tile, and sixteenths are exact in a float, so plain equality works.
  EXPECT_EQ(p.particles[0].uv, (std::array<float, 4>{13 / 16.0f, 2 / 16.0f, 14 / 16.0f, 3 / 16.0f}));
  // A crumb: a quarter-tile square in the first three quarters of the block's side tile.
  p.burst_block(voxel::block::TRUNK, {0, 0, 0}, 20);
  const uint8_t side = voxel::block::INFOS[voxel::block::TRUNK].tile_side;
  const float tu = float(side & 15) / 16, tv = float(side >> 4) / 16;
  // Starts at 1 because particle 0 is the icon piece from above: bursts append to the list.
  for (size_t i = 1; i < p.particles.size(); ++i) {
    const auto& uv = p.particles[i].uv;
    EXPECT_GE(uv[0], tu);
    // The corner may start at most 0.75 of a tile in. With the crumb's own quarter, 1/64 of the
    // atlas, it ends at the tile's edge at the latest and never shows a neighbouring tile.
    EXPECT_LE(uv[0], tu + 0.75f / 16);
    EXPECT_GE(uv[1], tv);
    EXPECT_LE(uv[1], tv + 0.75f / 16);
    EXPECT_FLOAT_EQ(uv[2] - uv[0], 1.0f / 64);
    EXPECT_FLOAT_EQ(uv[3] - uv[1], 1.0f / 64);
    EXPECT_LE(std::fabs(p.particles[i].position[0]), 0.3f);
    EXPECT_GE(p.particles[i].velocity[1], 0.0f);  // crumbs fly up first
  }
}

TEST(ParticleBursts, FireworkIsSixtyFourSelfLitPieces) {
  Particles p;
  p.burst_firework({5, 6, 7}, 24);
  ASSERT_EQ(p.particles.size(), 64u);
  for (const Particle& q : p.particles) {
    const float speed = length(q.velocity);
    // The speed is worked out again from three rounded components, so both ends of the range get a
    // small tolerance.
    EXPECT_GE(speed, 4.5f - 1e-4f);
    EXPECT_LE(speed, 8.0f + 1e-4f);
    EXPECT_TRUE(q.self_lit);
    EXPECT_EQ(q.position, (Vec3{5, 6, 7}));
    EXPECT_GE(q.life, 0.8f);
    EXPECT_LE(q.life, 1.5f);
  }
  // A second burst adds its 64 pieces to the first instead of replacing them.
  p.burst_firework({0, 0, 0}, 24);
  EXPECT_EQ(p.particles.size(), 128u);
}

TEST_F(ParticleWorld, FireworkPiecesAreFullBrightEvenUnderground) {
  p.burst_firework({3, 5, 3}, 24);  // inside the stone, where the light is 0
  p.build_vertices(world, {0, 0, 1});
  // Four vertices for each of the 64 pieces.
  ASSERT_EQ(p.verts.size(), 256u);
  for (const auto& v : p.verts) {
    // light[0] is the sky share and light[1] the torch share. Full torch light does not depend on
    // the time of day or on the dark cell the piece sits in.
    EXPECT_EQ(v.light[0], 0.0f);
    EXPECT_EQ(v.light[1], 1.0f);
  }
}

TEST_F(ParticleWorld, RainLimitsPerFrameAndInTotal) {
  p.emit_rain(world, {8, 40, 8}, 0.1f, 1.0f);
  const size_t tenth = p.particles.size();
  // A tenth of a second stays below the limit for one call, so this measures the rate itself; the
  // limit of 24 decides in the longer steps below.
  EXPECT_GE(tenth, 9u);
  EXPECT_LE(tenth, 10u);
  for (const Particle& q : p.particles) {
    EXPECT_TRUE(q.rain);
    EXPECT_LT(q.velocity[1], -21.0f);
  }
  p.particles.clear();
  p.emit_rain(world, {8, 40, 8}, 1.0f, 1.0f);
  EXPECT_EQ(p.particles.size(), 24u);
  p.emit_rain(world, {8, 40, 8}, 1.0f, 7.0f);  // intensity clamped to 1
  EXPECT_EQ(p.particles.size(), 48u);

  // No more than 280 alive with rain; bursts are not limited.
  p.particles.resize(270);
  // There is room for only ten more: 270 + 24 would be 294, so the total limit cuts this call
  // short at 280.
  p.emit_rain(world, {8, 40, 8}, 1.0f, 1.0f);
  EXPECT_EQ(p.particles.size(), 280u);
  // With the list full the next call must return before it draws, which the unchanged state
  // proves.
  const uint32_t rng = p.rng;
  p.emit_rain(world, {8, 40, 8}, 1.0f, 1.0f);
  EXPECT_EQ(p.particles.size(), 280u);
  EXPECT_EQ(p.rng, rng);
  p.burst_sparkle({0, 20, 0}, 14);
  EXPECT_EQ(p.particles.size(), 294u);

  p.particles.clear();
  p.emit_rain(world, {8, 40, 8}, 1.0f, 0.0f);
  EXPECT_TRUE(p.particles.empty());  // dry: w alone never reaches 1
}

TEST_F(ParticleWorld, NoRainUnderARoofOrBelowTheWorldButInOpenSkyAnywhere) {
  set_light(8, 40, 8, 0x7F);  // sky 7 under a roof, a torch beside
  const uint32_t rng = p.rng;
  // The camera position falls in cell (8, 40, 8), the one darkened above; the cells around it
  // still have sky 15, so the camera's own cell decides.
  p.emit_rain(world, {8.5f, 40.5f, 8.5f}, 1.0f, 1.0f);
  EXPECT_TRUE(p.particles.empty());
  p.emit_rain(world, {8, -0.5f, 8}, 1.0f, 1.0f);
  EXPECT_TRUE(p.particles.empty());
  EXPECT_EQ(p.rng, rng);  // nothing drawn either
  // Sky 8 is the lowest value that lets it rain: 0x7F was sky 7 and gave nothing, although its
  // torch light was full.
  set_light(8, 40, 8, 0x80);
  p.emit_rain(world, {8.5f, 40.5f, 8.5f}, 1.0f, 1.0f);
  EXPECT_EQ(p.particles.size(), 24u);
  // Above the world and in unloaded columns it rains.
  p.particles.clear();
  p.emit_rain(world, {8, 300, 8}, 1.0f, 1.0f);
  EXPECT_EQ(p.particles.size(), 24u);
  p.particles.clear();
  p.emit_rain(world, {100, 40, 100}, 1.0f, 1.0f);
  EXPECT_EQ(p.particles.size(), 24u);
  // Bad time steps add nothing.
  p.particles.clear();
  p.emit_rain(world, {8, 40, 8}, NAN, 1.0f);
  p.emit_rain(world, {8, 40, 8}, -5.0f, 1.0f);
  EXPECT_TRUE(p.particles.empty());
}

// A particle dropping at 5 units a second with one second to live. Fields not set here keep their
// defaults, so it is not self-lit unless the test says so.
Particle falling(Vec3 at, bool rain) {
  Particle q;
  q.position = at;
  q.velocity = {0, -5, 0};
  q.life = 1.0f;
  q.half_size = 0.1f;
  q.rain = rain;
  return q;
}

TEST_F(ParticleWorld, CrumbsStickOnTheGroundAndRainVanishes) {
  p.particles = {falling({3.5f, 10.05f, 3.5f}, false), falling({4.5f, 10.05f, 4.5f}, true)};
  // The stone's top is at y 10. Gravity makes the speed 5.9, so the step would reach 10.05 - 0.295
  // = 9.755, inside the stone.
  p.update(world, 0.05f);
  ASSERT_EQ(p.particles.size(), 1u);
  // A blocked step is not taken in part: the crumb keeps its old position and loses its speed.
  EXPECT_EQ(p.particles[0].position, (Vec3{3.5f, 10.05f, 3.5f}));
  EXPECT_EQ(p.particles[0].velocity, (Vec3{0, 0, 0}));
  // It stays on the ground until its life runs out: each step's gravity is stopped again.
  for (int i = 0; i < 18; ++i) {
    p.update(world, 0.05f);
    ASSERT_EQ(p.particles.size(), 1u);
    // The height may still change a little. From rest one step falls 0.9 * 0.05 = 0.045, to about
    // 10.005, which is still above the stone; the next one is blocked.
    EXPECT_GE(p.particles[0].position[1], 10.0f);
    EXPECT_LE(p.particles[0].position[1], 10.05f);
  }
  // Nineteen steps have used about 0.95 of the life. The twentieth brings it to about zero, where
  // rounding could leave a trace, so one more step makes the end certain.
  p.update(world, 0.05f);
  p.update(world, 0.05f);
  EXPECT_TRUE(p.particles.empty());
}

TEST_F(ParticleWorld, UpdateAppliesGravityByKindAndKeepsTheOrder) {
  Particle plain = falling({3, 50, 3}, false), rain = falling({4, 50, 4}, true), lit = falling({5, 50, 5}, false);
  lit.self_lit = 1;
  Particle dying = falling({6, 50, 6}, false);
  // Less life than the coming step of 0.1, so it must be gone afterwards.
  dying.life = 0.05f;
  Particle below = falling({20, 0.1f, 20}, false);  // unloaded column, falls out of the world
  // The two that go stand between the three that stay, so removing by swapping with the last one
  // would break the order checked below.
  p.particles = {plain, dying, rain, below, lit};
  p.update(world, 0.1f);
  ASSERT_EQ(p.particles.size(), 3u);
  // Gravity by kind in 0.1 seconds: 18 a second squared for plain pieces, 8 for rain, 3.5 for
  // self-lit ones.
  EXPECT_NEAR(p.particles[0].velocity[1], -5 - 1.8f, 1e-5f);
  EXPECT_NEAR(p.particles[1].velocity[1], -5 - 0.8f, 1e-5f);
  EXPECT_NEAR(p.particles[2].velocity[1], -5 - 0.35f, 1e-5f);
  // The new speed moves the particle: 6.8 * 0.1 = 0.68. Moving before adding gravity would give
  // 0.5.
  EXPECT_NEAR(p.particles[0].position[1], 50 - 0.68f, 1e-5f);
  EXPECT_NEAR(p.particles[0].life, 0.9f, 1e-6f);
}

TEST_F(ParticleWorld, QuadsFaceTheCameraAndTakeTheLightOfTheirCell) {
  Particle q = falling({3.5f, 20.5f, 3.5f}, false);
  q.uv = {0.1f, 0.2f, 0.3f, 0.4f};
  q.half_size = 0.5f;
  Particle unloaded = q, dark = q;
  unloaded.position = {40, 20, 40};
  dark.position = {3.5f, 5.5f, 3.5f};
  set_light(3, 20, 3, 0x96);
  p.particles = {q, unloaded, dark};
  p.build_vertices(world, {0, 0, 1});  // right = (-1, 0, 0), up = (0, 1, 0)
  ASSERT_EQ(p.verts.size(), 12u);
  // Half a unit to each side of (3.5, 20.5), in the order top-left, bottom-left, bottom-right,
  // top-right as the camera sees it. Right is -x here, so the left corners have the larger x.
  const Vec3 corners[4] = {{4, 21, 3.5f}, {4, 20, 3.5f}, {3, 20, 3.5f}, {3, 21, 3.5f}};
  const std::array<float, 2> uvs[4] = {{0.1f, 0.2f}, {0.1f, 0.4f}, {0.3f, 0.4f}, {0.3f, 0.2f}};
  for (size_t k = 0; k < 4; ++k) {
    const auto& v = p.verts[k];
    EXPECT_EQ((Vec3{v.pos[0], v.pos[1], v.pos[2]}), corners[k]) << "corner " << k;
    EXPECT_EQ(v.uv[0], uvs[k][0]);
    EXPECT_EQ(v.uv[1], uvs[k][1]);
    EXPECT_EQ(v.shade, 1.0f);
    // The light byte 0x96 splits into sky 9 and torch 6, each out of 15.
    EXPECT_FLOAT_EQ(v.light[0], 9 / 15.0f);
    EXPECT_FLOAT_EQ(v.light[1], 6 / 15.0f);
  }
  EXPECT_EQ(p.verts[4].light[0], 1.0f);  // unloaded: open sky
  EXPECT_EQ(p.verts[4].light[1], 0.0f);
  EXPECT_EQ(p.verts[8].light[0], 0.0f);
  // A vertical view has no right axis: the quads collapse instead of going non-finite.
  p.build_vertices(world, {0, 1, 0});
  for (const auto& v : p.verts) EXPECT_TRUE(std::isfinite(v.pos[0]) && std::isfinite(v.pos[1]));
}

TEST(ParticleBuild, BuffersGrowTo2048For300ParticlesAndSurviveEmptyFrames) {
  auto& g = gfx_test::headless();
  voxel::world::World world(1);
  Particles p;
  // With no particles there is no mesh, and no buffer is made for it either.
  EXPECT_FALSE(p.build(g.device, g.queue, world, {0, 0, 1}).has_value());
  EXPECT_FALSE(p.vertex_buffer.has_value());

  p.burst_icon(45, {0, 50, 0}, 300);
  const auto mesh = p.build(g.device, g.queue, world, {0, 0, 1});
  ASSERT_TRUE(mesh.has_value());
  // 300 quads need 1200 vertices, which 1024 cannot hold and 2048 can. Six indices for every four
  // vertices gives 2048 / 4 * 6 = 3072.
  EXPECT_EQ(p.capacity, 2048u);
  EXPECT_EQ(mesh->vertex_buffer.size(), 2048u * 32u);
  EXPECT_EQ(mesh->index_buffer.size(), 3072u * 4u);
  EXPECT_EQ(mesh->index_count, 1800u);
  EXPECT_EQ(p.index_count, 1800u);

  p.particles.resize(10);
  const auto fewer = p.build(g.device, g.queue, world, {0, 0, 1});
  ASSERT_TRUE(fewer.has_value());
  // Ten quads fit in the old buffer, so it is kept and only the index count falls, to 10 * 6.
  EXPECT_TRUE(fewer->vertex_buffer == mesh->vertex_buffer);
  EXPECT_EQ(fewer->index_count, 60u);

  p.clear();
  // Clearing also puts the generator back to its start, so later bursts repeat the same draws.
  EXPECT_EQ(p.rng, 0x9E8A718Eu);
  EXPECT_FALSE(p.build(g.device, g.queue, world, {0, 0, 1}).has_value());
  EXPECT_EQ(p.index_count, 0u);
  // An empty frame returns no mesh but keeps the buffer and its capacity for the next burst.
  ASSERT_TRUE(p.vertex_buffer.has_value());
  EXPECT_TRUE(*p.vertex_buffer == mesh->vertex_buffer);
  EXPECT_EQ(p.capacity, 2048u);
}

}  // namespace
