// What some scenes add to the common models and the particle list: the ping marker on the
// stream, the two extra players of "swim", the dropped items of "drop", the first-person
// held item with the crack on the block looked at, and the fireworks. Each hook does
// nothing for a scene without that extra. Lit by full daylight, block light 0.
#pragma once
#include <array>
#include <cstdint>

#include "screenshot/scene_render.hpp"
#include "screenshot/scenes.hpp"

namespace gfx::entity_render {
struct EntityMeshBuilder;
}
namespace gfx::particles {
struct Particles;
}
namespace voxel::world {
struct World;
}

namespace screenshot::scene_extras {

using Vec3 = std::array<float, 3>;

// The ping marker standing at the camera's target, turned to its eye.
void add_marker(gfx::entity_render::EntityMeshBuilder& models, const scenes::Scene& scene, const Camera& camera);
// The extra players and the dropped items, around the home ground.
void add_players_and_drops(gfx::entity_render::EntityMeshBuilder& models, const scenes::Scene& scene, int32_t ground);
// The held item in front of eye along the unit forward, then the last crack stage over the
// block the centre ray meets within 30 blocks (none when it meets nothing).
void add_hand(gfx::entity_render::EntityMeshBuilder& models, const scenes::Scene& scene,
              const voxel::world::World& world, Vec3 eye, Vec3 forward);
// Five firework bursts over the home, flown for twenty steps of 1/60 s.
void add_fireworks(gfx::particles::Particles& particles, const scenes::Scene& scene,
                   const voxel::world::World& world, int32_t ground);

}  // namespace screenshot::scene_extras
