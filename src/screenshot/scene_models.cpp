/*
 * Collects the sky, animals, players and monsters of one still frame in two builders and uploads
 * each as its own mesh. The upload function creates the builders, has build fill them and returns
 * the buffers. Which extras appear is left to scene_extras, whose hooks are called for every scene
 * and decide for themselves.
 */
#include "screenshot/scene_models.hpp"

#include "game/animals.hpp"
#include "gfx/models.hpp"
#include "gfx/sky.hpp"
#include "screenshot/scene_extras.hpp"
#include "screenshot/scene_render.hpp"
#include "voxel/worldgen.hpp"

namespace screenshot::scene_models {

namespace er = gfx::entity_render;

namespace {

constexpr er::LightPair kDaylight{1.0f, 0.0f};

}  // namespace

void build(er::EntityMeshBuilder& models, er::EntityMeshBuilder& clouds, const scenes::Scene& scene,
           const Camera& camera, Vec3 forward, const voxel::world::World& world, int32_t ground) {
  const Vec3 moon_dir = {-SUN_DIR[0], -SUN_DIR[1], -SUN_DIR[2]};
  // The clouds builder is passed to no other call here, so its content comes from build_sky alone.
  er::build_sky(models, clouds, camera.eye, SKY_SECONDS, SUN_DIR, moon_dir, MOON_PHASE, scene.cloudiness);
  scene_extras::add_marker(models, scene, camera);

  // The animals where a new world starts them: the home three, then the pens.
  for (const game::animals::Animal& a : game::animals::Animals::starters(voxel::worldgen::TITLE_SEED).animals) {
    // These animals come from TITLE_SEED and not from the world passed in, so their positions fit
    // the terrain only if that world was generated from the same seed.
    switch (a.kind) {
      case game::animals::CHICKEN:
        er::build_chicken(models, a.position, a.yaw, 0.8f, kDaylight);
        break;
      case game::animals::BUNNY:
        er::build_bunny(models, a.position, a.yaw, kDaylight);
        break;
      // Any kind other than chicken or bunny is drawn as a sheep, so a new kind needs a case of
      // its own.
      default:
        er::build_sheep(models, a.position, a.yaw, 0.5f, kDaylight);
        break;
    }
  }

  const float g = static_cast<float>(ground);
  // The position repeats STANDING_PLAYER_OFFSET in scene_camera.cpp, which the portrait camera is
  // placed by, so the two must change together.
  er::build_player(models, {8.7f, g + 1.0f, 12.9f}, 0.0f, 0.0f, {1, 0, 0, 0, 0, 0}, 0, kDaylight, 0.0f);
  scene_extras::add_players_and_drops(models, scene, ground);

  er::build_zombie(models, {13.0f, g + 1.0f, 10.5f}, 2.2f, 0.6f, kDaylight);
  er::build_spider(models, {15.5f, g + 1.0f, 11.0f}, 2.6f, 0.3f, kDaylight);
  er::build_goblin(models, {11.0f, g + 1.0f, 11.5f}, 1.9f, 0.9f, kDaylight);
  scene_extras::add_hand(models, scene, world, camera.eye, forward);
}

SceneMeshes upload(const gfx::gpu::Device& device, const gfx::gpu::Queue& queue, const scenes::Scene& scene,
                   const Camera& camera, Vec3 forward, const voxel::world::World& world, int32_t ground) {
  er::EntityMeshBuilder models, clouds;
  // Both lists must be complete before the uploads below, which take them as they stand.
  build(models, clouds, scene, camera, forward, world, ground);
  // The buffers are shared handles, so they outlive these renderers for the one frame.
  er::EntityRenderer model_renderer, cloud_renderer;
  SceneMeshes out;
  out.models = model_renderer.upload(device, queue, models);
  out.clouds = cloud_renderer.upload(device, queue, clouds);
  return out;
}

}  // namespace screenshot::scene_models
