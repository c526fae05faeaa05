// The models of the --screenshot frame: the sky (sun, clouds), the home and pen animals
// where they start, the standing player and the three monsters near the house, built into
// the tool's two model lists and uploaded. Runs once on the tool's thread.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "gfx/entity_render.hpp"
#include "screenshot/scene_render.hpp"
#include "screenshot/scenes.hpp"

namespace voxel::world {
struct World;
}

namespace screenshot::scene_models {

using Vec3 = std::array<float, 3>;

// The sun stands high in the south-west of the still frame; the moon, opposite, is hidden.
inline constexpr Vec3 SUN_DIR = {0.5784884f, 0.7962211f, 0.177153f};
inline constexpr uint8_t MOON_PHASE = 4;
inline constexpr float SKY_SECONDS = 1.4f;

// In order: the sky, the scene's marker, the animals, the player, the scene's extra players
// and dropped items, the monsters and the scene's held item with its crack, for the scene
// seen from camera (forward its unit view direction), around the home ground g. The rain
// scene's sky brings the rain clouds.
void build(gfx::entity_render::EntityMeshBuilder& models, gfx::entity_render::EntityMeshBuilder& clouds,
           const scenes::Scene& scene, const Camera& camera, Vec3 forward, const voxel::world::World& world,
           int32_t ground);

struct SceneMeshes {
  std::optional<gfx::entity_render::MeshBuffers> models;  // drawn with the cutout pipeline
  std::optional<gfx::entity_render::MeshBuffers> clouds;  // drawn with the cloud pipeline
};
// build, then the upload of each list through its own renderer.
SceneMeshes upload(const gfx::gpu::Device& device, const gfx::gpu::Queue& queue, const scenes::Scene& scene,
                   const Camera& camera, Vec3 forward, const voxel::world::World& world, int32_t ground);

}  // namespace screenshot::scene_models
