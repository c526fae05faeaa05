/*
 * Adds the optional parts of a scene from fixed tables of positions, times and tiles. Each
 * function checks the scene's own setting before it touches the builder or the particle list, so
 * callers can call them all for any scene. Table heights count from the home ground and are raised
 * by above_ground, while the marker and the held item take their place from the camera. Animation
 * times are constants, not clock readings.
 */
#include "screenshot/scene_extras.hpp"

#include "gfx/entity_render.hpp"
#include "gfx/item_models.hpp"
#include "gfx/models.hpp"
#include "gfx/particles.hpp"
#include "gfx/sky.hpp"
#include "voxel/block.hpp"
#include "voxel/raycast.hpp"
#include "voxel/world.hpp"

namespace screenshot::scene_extras {

namespace {

namespace er = gfx::entity_render;
namespace b = voxel::block;

constexpr er::LightPair kDaylight{1.0f, 0.0f};
constexpr float kFrameSeconds = 1.4f;  // the still frame's clock
constexpr er::LookBytes kLook = {1, 0, 0, 0, 0, 0};  // skin 1, everything else 0

// An armour piece as the player model reads it: the worn flag, then the atlas tile.
constexpr uint64_t worn(uint64_t tile) { return 1u | tile << 8; }

// Positions are (x, y above the home ground, z).
struct ExtraPlayer {
  Vec3 at;
  float yaw, phase;
  uint64_t armour;  // helmet, chest, legs, boots: 16 bits each from the low end
  float swim;
};
// worn(137) is 0x8901: tile 0x89 above the flag 1. The shifts by 16, 32 and 48 give each piece its
// own field, so a tile must stay below 256 or it would spill into the next piece. The first player
// has no armour.
constexpr ExtraPlayer SWIMMERS[] = {
    {{12.0f, 1.6f, 11.5f}, 2.4f, 2.1f, 0, 1.0f},
    {{14.5f, 1.0f, 13.0f}, 2.8f, 0.6f, worn(137) | worn(138) << 16 | worn(137) << 32 | worn(137) << 48, 0.0f},
};

struct Drop {
  Vec3 at;
  float time;
  er::ItemModel item;
};
// The cobblestone drop reads its three tiles from the block table and so follows a change there,
// while the other two items carry plain numbers that must be kept in step by hand.
constexpr Drop DROPS[] = {
    {{8.5f, 1.0f, 13.0f}, 0.9f,
     {er::ITEM_BLOCK, b::INFOS[b::COBBLESTONE].tile_top, b::INFOS[b::COBBLESTONE].tile_bottom,
      b::INFOS[b::COBBLESTONE].tile_side}},
    {{10.1f, 1.0f, 13.0f}, 1.9f, {er::ITEM_TOOL, 2, 0}},  // iron pickaxe
    {{11.7f, 1.0f, 13.0f}, 2.9f, {er::ITEM_FLAT, 39}},    // the apple
};

struct Burst {
  Vec3 at;
  uint8_t tile;
};
// The bursts start 20 to 28 blocks above the home ground, each with a tile of its own.
constexpr Burst FIREWORKS[] = {
    {{6.0f, 24.0f, 10.0f}, 21}, {{13.0f, 28.0f, 14.0f}, 24}, {{19.0f, 22.0f, 9.0f}, 22},
    {{10.0f, 20.0f, 16.0f}, 23}, {{16.5f, 25.5f, 18.0f}, 25},
};
constexpr int kFireworkSteps = 20;
constexpr float kFireworkStep = 1.0f / 60.0f;

constexpr float kReach = 30.0f;

// Only y is shifted: with the ground at 64, a height of 1.6 becomes 65.6, while x and z are
// already world coordinates.
Vec3 above_ground(const Vec3& at, int32_t ground) { return {at[0], static_cast<float>(ground) + at[1], at[2]}; }

}  // namespace

void add_marker(er::EntityMeshBuilder& models, const scenes::Scene& scene, const Camera& camera) {
  if (scene.extra != scenes::Extra::Ping) return;
  er::build_ping(models, camera.target, camera.eye, kFrameSeconds, 10.0f);
}

// The extra field holds a single value, so a scene gets the players or the drops, not both.
void add_players_and_drops(er::EntityMeshBuilder& models, const scenes::Scene& scene, int32_t ground) {
  if (scene.extra == scenes::Extra::Swimmers) {
    for (const ExtraPlayer& p : SWIMMERS) {
      er::build_player(models, above_ground(p.at, ground), p.yaw, p.phase, kLook, p.armour, kDaylight, p.swim);
    }
  }
  if (scene.extra == scenes::Extra::Drops) {
    for (const Drop& d : DROPS) er::build_dropped(models, above_ground(d.at, ground), d.time, d.item, kDaylight);
  }
}

void add_hand(er::EntityMeshBuilder& models, const scenes::Scene& scene, const voxel::world::World& world, Vec3 eye,
              Vec3 forward) {
  // The ray below runs through the world as passed in, so any scene edits must be written before
  // this call for the crack to land on the edited blocks.
  if (scene.extra != scenes::Extra::Hand) return;
  er::build_held(models, eye, forward, 0.0f, scene.hand.swing, 0.0f, scene.hand.model, kDaylight);
  const std::optional<voxel::raycast::RayHit> hit = voxel::raycast::raycast(world, eye, forward, kReach);
  // Digging progress 1 is the last crack stage.
  if (hit) er::build_crack(models, {hit->x, hit->y, hit->z}, 1.0f, kDaylight);
}

void add_fireworks(gfx::particles::Particles& particles, const scenes::Scene& scene, const voxel::world::World& world,
                   int32_t ground) {
  // Fireworks have a flag of their own instead of a value of extra, so a scene can combine them
  // with one of the other additions.
  if (!scene.fireworks) return;
  for (const Burst& burst : FIREWORKS) particles.burst_firework(above_ground(burst.at, ground), burst.tile);
  // All bursts are added before the first step, so they are shown at the same age: 20 steps of
  // 1/60 s, a third of a second.
  for (int step = 0; step < kFireworkSteps; ++step) particles.update(world, kFireworkStep);
}

}  // namespace screenshot::scene_extras
