/*
 * Poses each figure as a few textured boxes and pushes them into the caller's builder. The build
 * functions place their parts from model_frame, so their numbers are local offsets: Y up from the
 * ground, +Z where the figure looks. Rigid parts go through box_at, while swinging parts use limb
 * or a turned frame, at angles in radians that follow the sine of the phase. The player also picks
 * tiles from its look and armour and blends a walk with a swim. Nothing is kept between calls, so
 * equal arguments give equal boxes.
 */
#include "gfx/models.hpp"

#include <cmath>
#include <numbers>

#include "voxel/block.hpp"


namespace gfx::entity_render {

namespace {

constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;

// Models dressed in block pictures wear the block's side tile.
constexpr assets::TileId block_tile(voxel::block::BlockId id) { return voxel::block::INFOS[id].tile_side; }
// These are resolved at compile time from the block table, so a change to a block's side tile
// reaches the models without an edit here.
constexpr assets::TileId kWhiteWool = block_tile(voxel::block::WHITE_WOOL);
constexpr assets::TileId kYellowWool = block_tile(voxel::block::YELLOW_WOOL);
constexpr assets::TileId kRedWool = block_tile(voxel::block::RED_WOOL);
constexpr assets::TileId kPlanks = block_tile(voxel::block::PLANKS);
constexpr assets::TileId kBedrock = block_tile(voxel::block::BEDROCK);
constexpr assets::TileId kIronBlock = block_tile(voxel::block::IRON_BLOCK);
constexpr assets::TileId kRedFlower = block_tile(voxel::block::RED_FLOWER);

// `at` is the middle of the box's underside, not its centre, and the height runs up from it: the
// sheep's body at y 0.32 with height 0.45 fills 0.32 to 0.77.
void box_at(EntityMeshBuilder& b, const Frame& frame, Vec3 at, Vec3 size, uint64_t tiles, LightPair light) {
  b.push_box(frame.moved(at[0], at[1], at[2]), size, tiles, light);
}

// A limb hangs from its pivot: pitched about the local X axis (positive swings the lower
// end backward), then lowered by `hang` along the pitched Y axis so that the box's top
// lies at the pivot when hang equals its height.
Frame limb(const Frame& frame, Vec3 pivot, float pitch, float hang) {
  return frame.moved(pivot[0], pivot[1], pivot[2]).turned_x(pitch).moved(0.0f, -hang, 0.0f);
}

// A main tile everywhere but the +Z side of a head, where the creature looks.
constexpr uint64_t head_tiles(assets::TileId main, assets::TileId face) {
  return face_tiles(main, main, main, main, face, main);
}

// Armour pieces in the armour word: helmet, chestplate, leggings, boots.
struct Piece {
  bool worn;
  assets::TileId tile;
};
// Index 0 is the lowest 16 bits, so the shift is 0, 16, 32 or 48; an index above 3 would shift
// past the word, which is undefined. Bit 0 of the pair is the worn flag, the high byte is the tile
// and bits 1 to 7 are ignored. A pair of 0x2A01 means worn, with tile 42.
Piece armour_piece(uint64_t armour, int index) {
  const auto pair = static_cast<uint16_t>(armour >> (16 * index));
  return {(pair & 1) != 0, static_cast<assets::TileId>(pair >> 8)};
}

// The remainder keeps any byte inside the table: a skin byte of 7 with six entries picks entry 1,
// tile 68. `choice` is not wrapped and must stay below the look's six bytes.
template <size_t N>
assets::TileId pick(const std::array<assets::TileId, N>& table, const LookBytes& look, size_t choice) {
  return table[look[choice] % N];
}

}  // namespace

// With t = pi/2 - yaw, sin t is cos yaw and cos t is sin yaw, which makes local +Z equal (cos yaw,
// 0, sin yaw). At yaw 0 local Z is world +X and local X is world -Z. The axes stay unit length and
// right-handed, so boxes keep their size and are not mirrored.
Frame model_frame(Vec3 position, float yaw) {
  const float t = kHalfPi - yaw;
  const float c = std::cos(t), s = std::sin(t);
  return Frame{{c, 0.0f, -s}, {0.0f, 1.0f, 0.0f}, {s, 0.0f, c}, position};
}

void build_bunny(EntityMeshBuilder& b, Vec3 position, float yaw, LightPair light) {
  const Frame m = model_frame(position, yaw);
  box_at(b, m, {0.0f, 0.05f, 0.0f}, {0.34f, 0.28f, 0.48f}, all_faces(assets::TILE_FUR), light);
  box_at(b, m, {0.0f, 0.16f, -0.26f}, {0.12f, 0.12f, 0.1f}, all_faces(kWhiteWool), light);
  box_at(b, m, {0.0f, 0.3f, 0.16f}, {0.26f, 0.26f, 0.26f}, head_tiles(assets::TILE_FUR, assets::TILE_BUNNY_FACE), light);
  // A hang of zero makes the box stand up from its pivot instead of hanging, so the negative pitch
  // tips the ear's top backward. The pivot at 0.54 lies just under the head's top at 0.56, which
  // keeps the ear's root inside the head.
  b.push_box(limb(m, {-0.07f, 0.54f, 0.12f}, -0.18f, 0.0f), {0.07f, 0.28f, 0.05f}, all_faces(assets::TILE_FUR), light);
  b.push_box(limb(m, {0.07f, 0.54f, 0.12f}, -0.18f, 0.0f), {0.07f, 0.28f, 0.05f}, all_faces(assets::TILE_FUR), light);
}

void build_sheep(EntityMeshBuilder& b, Vec3 position, float yaw, float phase, LightPair light) {
  const Frame m = model_frame(position, yaw);
  const float swing = 0.5f * std::sin(phase);
  const Vec3 leg = {0.12f, 0.35f, 0.12f};
  // Diagonal legs share a sign, so one front leg swings with the opposite hind leg, at most 0.5
  // radians either way. Pivot height, hang and leg height are all 0.35, which puts an upright foot
  // exactly on the ground; change them together.
  b.push_box(limb(m, {-0.18f, 0.35f, 0.26f}, swing, 0.35f), leg, all_faces(assets::TILE_FUR), light);
  b.push_box(limb(m, {0.18f, 0.35f, 0.26f}, -swing, 0.35f), leg, all_faces(assets::TILE_FUR), light);
  b.push_box(limb(m, {-0.18f, 0.35f, -0.26f}, -swing, 0.35f), leg, all_faces(assets::TILE_FUR), light);
  b.push_box(limb(m, {0.18f, 0.35f, -0.26f}, swing, 0.35f), leg, all_faces(assets::TILE_FUR), light);
  box_at(b, m, {0.0f, 0.32f, 0.0f}, {0.55f, 0.45f, 0.85f}, all_faces(kWhiteWool), light);
  box_at(b, m, {0.0f, 0.62f, 0.42f}, {0.3f, 0.3f, 0.3f}, head_tiles(kWhiteWool, assets::TILE_SHEEP_FACE), light);
}

void build_chicken(EntityMeshBuilder& b, Vec3 position, float yaw, float phase, LightPair light) {
  const Frame m = model_frame(position, yaw);
  const float swing = 0.8f * std::sin(phase);
  // The absolute value makes the bob peak twice per phase cycle, once for each leg's stride. Body
  // and head add the same amount and so move as one piece, while the leg pivots stay at 0.24.
  const float bob = 0.04f * std::fabs(std::sin(phase));
  const Vec3 leg = {0.06f, 0.24f, 0.06f};
  b.push_box(limb(m, {-0.09f, 0.24f, 0.0f}, swing, 0.24f), leg, all_faces(kYellowWool), light);
  b.push_box(limb(m, {0.09f, 0.24f, 0.0f}, -swing, 0.24f), leg, all_faces(kYellowWool), light);
  box_at(b, m, {0.0f, 0.24f + bob, 0.0f}, {0.38f, 0.34f, 0.5f}, all_faces(kWhiteWool), light);
  box_at(b, m, {0.0f, 0.5f + bob, 0.2f}, {0.26f, 0.28f, 0.26f}, head_tiles(kWhiteWool, assets::TILE_CHICKEN_FACE), light);
}

void build_goblin(EntityMeshBuilder& b, Vec3 position, float yaw, float phase, LightPair light) {
  const Frame m = model_frame(position, yaw);
  const float swing = 0.8f * std::sin(phase);
  const Vec3 leg = {0.14f, 0.3f, 0.14f};
  b.push_box(limb(m, {-0.09f, 0.3f, 0.0f}, swing, 0.3f), leg, all_faces(assets::TILE_GOBLIN_SKIN), light);
  b.push_box(limb(m, {0.09f, 0.3f, 0.0f}, -swing, 0.3f), leg, all_faces(assets::TILE_GOBLIN_SKIN), light);
  box_at(b, m, {0.0f, 0.3f, 0.0f}, {0.36f, 0.35f, 0.24f}, all_faces(assets::TILE_DARK_HIDE), light);
  box_at(b, m, {0.0f, 0.65f, 0.0f}, {0.5f, 0.5f, 0.5f}, head_tiles(assets::TILE_GOBLIN_SKIN, assets::TILE_GOBLIN_FACE), light);
  // Flat bars sticking out sideways, their outer ends raised.
  const Vec3 ear = {0.2f, 0.08f, 0.06f};
  // The ear's centre is 0.3 from the middle and its half length is 0.1, so after the tilt the
  // inner end sits at about 0.21, inside the head's half width of 0.25. The signs are opposite
  // because each ear's outer end points the other way along X.
  b.push_box(m.moved(-0.3f, 0.95f, 0.0f).turned_z(-0.5f), ear, all_faces(assets::TILE_GOBLIN_SKIN), light);
  b.push_box(m.moved(0.3f, 0.95f, 0.0f).turned_z(0.5f), ear, all_faces(assets::TILE_GOBLIN_SKIN), light);
}

void build_spider(EntityMeshBuilder& b, Vec3 position, float yaw, float phase, LightPair light) {
  const Frame m = model_frame(position, yaw);
  // The sway is added to the angle on the -X side and taken from it on the +X side, so one pair of
  // legs spreads while the other closes. At rest a 0.55 leg turned by 0.75 drops 0.55 * cos 0.75 =
  // 0.40 from a hip at 0.42, which leaves the foot close to the ground.
  const float s = 0.09f * std::sin(phase);
  const Vec3 leg = {0.09f, 0.55f, 0.09f};
  // Legs splay outward and down from their hips.
  const auto push_leg = [&](Vec3 hip, float turn) {
    b.push_box(m.moved(hip[0], hip[1], hip[2]).turned_z(turn).moved(0.0f, -0.55f, 0.0f), leg, all_faces(assets::TILE_DARK_HIDE), light);
  };
  push_leg({-0.35f, 0.42f, 0.28f}, -(0.75f + s));
  push_leg({0.35f, 0.42f, 0.28f}, 0.75f - s);
  push_leg({-0.35f, 0.42f, -0.2f}, -(0.75f + s));
  push_leg({0.35f, 0.42f, -0.2f}, 0.75f - s);
  box_at(b, m, {0.0f, 0.25f, -0.1f}, {0.7f, 0.4f, 0.75f}, all_faces(assets::TILE_DARK_HIDE), light);
  box_at(b, m, {0.0f, 0.28f, 0.42f}, {0.4f, 0.35f, 0.35f}, head_tiles(assets::TILE_DARK_HIDE, assets::TILE_SPIDER_FACE), light);
}

void build_zombie(EntityMeshBuilder& b, Vec3 position, float yaw, float phase, LightPair light) {
  const Frame m = model_frame(position, yaw);
  const float swing = 0.4f * std::sin(phase);
  const Vec3 leg = {0.22f, 0.5f, 0.22f}, arm = {0.16f, 0.5f, 0.16f};
  b.push_box(limb(m, {-0.12f, 0.5f, 0.0f}, swing, 0.5f), leg, all_faces(assets::TILE_DARK_HIDE), light);
  b.push_box(limb(m, {0.12f, 0.5f, 0.0f}, -swing, 0.5f), leg, all_faces(assets::TILE_DARK_HIDE), light);
  box_at(b, m, {0.0f, 0.5f, 0.0f}, {0.52f, 0.55f, 0.3f}, all_faces(assets::TILE_ZOMBIE_SKIN), light);
  // Both arms held forward.
  b.push_box(limb(m, {-0.35f, 1.0f, 0.05f}, -1.45f - 0.2f * swing, 0.5f), arm, all_faces(assets::TILE_ZOMBIE_SKIN), light);
  // A pitch of -pi/2 would be level, so -1.45 holds the arms slightly below that. The swing enters
  // the two arms with opposite signs and moves each by at most 0.2 * 0.4 = 0.08 radians.
  b.push_box(limb(m, {0.35f, 1.0f, 0.05f}, 0.2f * swing - 1.45f, 0.5f), arm, all_faces(assets::TILE_ZOMBIE_SKIN), light);
  box_at(b, m, {0.0f, 1.05f, 0.0f}, {0.6f, 0.6f, 0.6f}, head_tiles(assets::TILE_ZOMBIE_SKIN, assets::TILE_ZOMBIE_FACE), light);
}

void build_cart(EntityMeshBuilder& b, Vec3 position, float yaw, LightPair light) {
  const Frame m = model_frame(position, yaw);
  box_at(b, m, {0.0f, 0.12f, 0.0f}, {0.95f, 0.28f, 0.7f}, all_faces(kIronBlock), light);
  // The planks run from 0.38 to 0.46 and the iron body ends at 0.40, so they overlap and the floor
  // shows as a raised inset.
  box_at(b, m, {0.0f, 0.38f, 0.0f}, {0.85f, 0.08f, 0.6f}, all_faces(kPlanks), light);
  const Vec3 wheel = {0.16f, 0.16f, 0.16f};
  box_at(b, m, {-0.32f, 0.0f, 0.28f}, wheel, all_faces(kBedrock), light);
  box_at(b, m, {0.32f, 0.0f, 0.28f}, wheel, all_faces(kBedrock), light);
  box_at(b, m, {-0.32f, 0.0f, -0.28f}, wheel, all_faces(kBedrock), light);
  box_at(b, m, {0.32f, 0.0f, -0.28f}, wheel, all_faces(kBedrock), light);
}

void build_player(EntityMeshBuilder& b, Vec3 position, float yaw, float phase, const LookBytes& look, uint64_t armour,
                  LightPair light, float swim) {
  const float w = swim, ph = phase;
  // The walk part fades out as swim rises and is gone at 1, where the legs only flutter at 2.4
  // times the phase. When standing, the legs swing up to 0.7 radians, and each arm goes against
  // the leg on its own side at 0.8 of that angle.
  const float a2 = 0.7f * (1.0f - w) * std::sin(ph);
  const float leg_pitch = 0.45f * w * std::sin(2.4f * ph) + a2;
  float left_arm = -0.8f * a2, right_arm = 0.8f * a2;
  // Swimming arms stroke half a cycle apart around a pitch of -w, which reaches forward; at full
  // swim each ranges from -2.5 to 0.5. At w = 0 these formulas give the same values as the
  // initialisers, so entering the branch causes no jump.
  if (w > 0.0f) {
    left_arm = 1.5f * w * std::sin(1.6f * ph + std::numbers::pi_v<float>) - 0.8f * (1.0f - w) * a2 - w;
    right_arm = 1.5f * w * std::sin(1.6f * ph) + 0.8f * (1.0f - w) * a2 - w;
  }

  const assets::TileId skin = pick(SKIN_TILES, look, 0), hair = pick(HAIR_TILES, look, 1);
  const assets::TileId shirt = pick(SHIRT_TILES, look, 2), trousers = pick(TROUSERS_TILES, look, 3);
  const assets::TileId face = pick(FACE_TILES, look, 4);
  // Five hat values exist, so the remainder is always one of the HAT constants: 9 gives the crown
  // and 5 gives no hat.
  const auto hat = static_cast<uint8_t>(look[5] % 5);
  const Piece helmet = armour_piece(armour, 0), chest = armour_piece(armour, 1);
  const Piece leggings = armour_piece(armour, 2), boots = armour_piece(armour, 3);
  // A worn piece replaces the clothing tile instead of adding a box. The cap below uses torso_tile
  // too, so it takes the chestplate's tile when one is worn.
  const assets::TileId torso_tile = chest.worn ? chest.tile : shirt;
  const assets::TileId leg_tile = leggings.worn ? leggings.tile : trousers;

  // Swimming tilts the whole figure forward about the hips, which stay in place.
  const Frame body = model_frame(position, yaw).moved(0.0f, 0.9f, 0.0f).turned_x(1.05f * w).moved(0.0f, -0.9f, 0.0f);

  const Vec3 leg = {0.22f, 0.5f, 0.22f}, boot = {0.24f, 0.12f, 0.24f}, arm = {0.16f, 0.5f, 0.16f};
  const Frame left_leg = limb(body, {-0.12f, 0.5f, 0.0f}, leg_pitch, 0.5f);
  b.push_box(left_leg, leg, all_faces(leg_tile), light);
  // The boot reuses the leg's frame and so swings with it. It is 0.24 wide against the leg's 0.22,
  // which keeps its sides 0.01 outside the leg's and stops the two from flickering.
  if (boots.worn) b.push_box(left_leg, boot, all_faces(boots.tile), light);
  const Frame right_leg = limb(body, {0.12f, 0.5f, 0.0f}, -leg_pitch, 0.5f);
  b.push_box(right_leg, leg, all_faces(leg_tile), light);
  if (boots.worn) b.push_box(right_leg, boot, all_faces(boots.tile), light);
  box_at(b, body, {0.0f, 0.5f, 0.0f}, {0.52f, 0.55f, 0.3f}, all_faces(torso_tile), light);
  // A hang of 0.48 under a 0.5 arm leaves 0.02 above the pivot.
  b.push_box(limb(body, {-0.35f, 1.0f, 0.0f}, left_arm, 0.48f), arm, all_faces(skin), light);
  b.push_box(limb(body, {0.35f, 1.0f, 0.0f}, right_arm, 0.48f), arm, all_faces(skin), light);
  box_at(b, body, {0.0f, 1.05f, 0.0f}, {0.6f, 0.6f, 0.6f}, face_tiles(skin, skin, hair, skin, face, hair), light);

  // Headgear last; a worn helmet hides whatever hat the look has.
  if (helmet.worn) {
    // The head ends at 1.65 and is 0.6 wide, so this box wraps its top and closes over it.
    box_at(b, body, {0.0f, 1.52f, 0.0f}, {0.66f, 0.22f, 0.66f}, all_faces(helmet.tile), light);
    return;
  }
  switch (hat) {
    case HAT_CAP:
      box_at(b, body, {0.0f, 1.52f, 0.0f}, {0.64f, 0.18f, 0.64f}, all_faces(torso_tile), light);
      break;
    case HAT_VISOR:
      box_at(b, body, {0.0f, 1.55f, 0.0f}, {0.64f, 0.12f, 0.64f}, all_faces(kRedWool), light);
      // The brim spans z 0.21 to 0.43 and sticks out 0.13 beyond the front of the head at 0.30.
      box_at(b, body, {0.0f, 1.55f, 0.32f}, {0.4f, 0.05f, 0.22f}, all_faces(kRedWool), light);
      break;
    case HAT_FLOWER:
      box_at(b, body, {0.28f, 1.58f, 0.1f}, {0.14f, 0.14f, 0.14f}, all_faces(kRedFlower), light);
      break;
    case HAT_CROWN: {
      box_at(b, body, {0.0f, 1.58f, 0.0f}, {0.5f, 0.14f, 0.5f}, all_faces(assets::TILE_GOLD_INGOT), light);
      const Vec3 point = {0.08f, 0.1f, 0.08f};
      // The points start at 1.70, just below the band's top at 1.72, so no gap shows under them.
      box_at(b, body, {-0.2f, 1.7f, 0.2f}, point, all_faces(assets::TILE_GOLD_INGOT), light);
      box_at(b, body, {0.2f, 1.7f, 0.2f}, point, all_faces(assets::TILE_GOLD_INGOT), light);
      box_at(b, body, {-0.2f, 1.7f, -0.2f}, point, all_faces(assets::TILE_GOLD_INGOT), light);
      box_at(b, body, {0.2f, 1.7f, -0.2f}, point, all_faces(assets::TILE_GOLD_INGOT), light);
      break;
    }
    default:
      break;
  }
}

}  // namespace gfx::entity_render
