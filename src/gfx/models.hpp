// Creature, cart and player models: small sets of boxes appended to the frame's model list.
// Each takes the point on the ground under the entity's centre, its yaw (it looks along
// (cos yaw, 0, sin yaw)), for walkers a walk phase that swings the legs, and its light.
// Stateless: all animation comes from the arguments. These belong to the model builder's
// namespace, beside push_box.
#pragma once
#include <array>
#include <cstdint>

#include "gfx/entity_render.hpp"

namespace gfx::entity_render {

// The model frame: origin p, local +Z along the yaw; yaw pi/2 gives the identity axes.
Frame model_frame(Vec3 position, float yaw);

void build_bunny(EntityMeshBuilder& b, Vec3 position, float yaw, LightPair light);
void build_sheep(EntityMeshBuilder& b, Vec3 position, float yaw, float phase, LightPair light);
void build_chicken(EntityMeshBuilder& b, Vec3 position, float yaw, float phase, LightPair light);
void build_goblin(EntityMeshBuilder& b, Vec3 position, float yaw, float phase, LightPair light);
void build_spider(EntityMeshBuilder& b, Vec3 position, float yaw, float phase, LightPair light);
void build_zombie(EntityMeshBuilder& b, Vec3 position, float yaw, float phase, LightPair light);
void build_cart(EntityMeshBuilder& b, Vec3 position, float yaw, LightPair light);

// Appearance tables, indexed by the look's fields.
inline constexpr std::array<assets::TileId, 6> SKIN_TILES = {94, 68, 95, 96, 97, 26};
inline constexpr std::array<assets::TileId, 6> HAIR_TILES = {7, 100, 101, 102, 103, 21};
inline constexpr std::array<assets::TileId, 8> SHIRT_TILES = {70, 22, 23, 24, 25, 26, 21, 43};
inline constexpr std::array<assets::TileId, 6> TROUSERS_TILES = {71, 75, 23, 22, 3, 25};
inline constexpr std::array<assets::TileId, 3> FACE_TILES = {64, 98, 99};
constexpr uint8_t HAT_NONE = 0, HAT_CAP = 1, HAT_VISOR = 2, HAT_FLOWER = 3, HAT_CROWN = 4;

// The six appearance choices in the order skin, hair, shirt, trousers, face, hat.
using LookBytes = std::array<uint8_t, 6>;

// look: the appearance choices; armour: game::inventory::Inventory::armor_tiles, four
// 16-bit (worn flag, tile) pairs from the helmet up; swim: 0 standing .. 1 swimming,
// which pitches the body forward about the hips. Bytes outside the tables wrap into them.
void build_player(EntityMeshBuilder& b, Vec3 position, float yaw, float phase, const LookBytes& look, uint64_t armour,
                  LightPair light, float swim);

}  // namespace gfx::entity_render
