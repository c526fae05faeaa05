// The screenshot frame's models: the sky, every starting animal, the player and the three
// monsters, in that order, and the rain clouds of "sky_rain".
#include "screenshot/scene_models.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "game/animals.hpp"
#include "screenshot/scene_render.hpp"
#include "voxel/world.hpp"
#include "voxel/worldgen.hpp"

namespace {

namespace er = gfx::entity_render;

size_t boxes(const er::EntityMeshBuilder& b) { return b.verts.size() / 24; }

TEST(SceneModels, SkyAnimalsPlayerAndMonstersInOrder) {
  const int32_t g = screenshot::home_ground();
  const std::array<float, 3> eye = {17.0f, float(g) + 6.5f, 15.0f};
  er::EntityMeshBuilder models, clouds;
  const voxel::world::World world(voxel::worldgen::TITLE_SEED);
  screenshot::scene_models::build(models, clouds, screenshot::scenes::find("none"),
                                  {eye, {7.0f, float(g) + 1.5f, 3.5f}}, {-0.6f, -0.3f, -0.7f}, world, g);

  size_t animal_boxes = 0;
  const auto animals = game::animals::Animals::starters(voxel::worldgen::TITLE_SEED).animals;
  ASSERT_GE(animals.size(), 3u);
  for (const auto& a : animals) animal_boxes += a.kind == game::animals::CHICKEN ? 4 : a.kind == game::animals::BUNNY ? 5 : 6;
  // The sun with its halo (the moon is below the horizon), the animals, the player, 3 x 6 monster boxes.
  EXPECT_EQ(boxes(models), 7 + animal_boxes + 6 + 18);
  EXPECT_EQ(models.indices.size(), boxes(models) * 36);
  EXPECT_EQ(boxes(clouds), 20u);

  // The player's left leg hangs from (8.58, g + 1.5, 12.9) when it stands still at yaw 0.
  const size_t player = 7 + animal_boxes;
  const auto& top = models.verts[24 * player].pos;  // +X face, top corner of the left leg
  EXPECT_NEAR(top[1], float(g) + 1.5f, 1e-4f);
  // The goblin's head stands 0.65 above its feet at (11, g + 1, 11.5).
  const size_t goblin_head = boxes(models) - 3;
  float x = 0, y = 0, z = 0;
  for (size_t v = 0; v < 4; ++v) {
    const auto& p = models.verts[24 * goblin_head + 12 + v].pos;
    x += p[0] / 4;
    y += p[1] / 4;
    z += p[2] / 4;
  }
  EXPECT_NEAR(x, 11.0f, 1e-4f);
  EXPECT_NEAR(y, float(g) + 1.65f, 1e-4f);
  EXPECT_NEAR(z, 11.5f, 1e-4f);
  for (size_t v = 24 * 7; v < models.verts.size(); ++v) EXPECT_EQ(models.verts[v].light[0], 1.0f);
}

TEST(SceneModels, RainSceneDrawsTheFullRainClouds) {
  er::EntityMeshBuilder models, clouds;
  const voxel::world::World world(voxel::worldgen::TITLE_SEED);
  screenshot::scene_models::build(models, clouds, screenshot::scenes::find("sky_rain"), {{0, 100, 0}, {0, 140, 1}},
                                  {0.0f, 1.0f, 0.0f}, world, 100);
  ASSERT_EQ(boxes(clouds), 26u);
  const auto& uv = clouds.verts[0].uv;
  EXPECT_EQ(std::lround(uv[0] * 16) + 16 * std::lround(uv[1] * 16), 165);
}

}  // namespace
