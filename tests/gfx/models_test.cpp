// Creature, cart and player models: where the boxes stand, how the limbs swing, which
// tiles the appearance and the armour put where.
#include "gfx/models.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "model_helpers.hpp"

namespace {

using namespace gfx::entity_render;
using namespace model_test;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr LightPair kLit{1.0f, 0.0f};

// Pitch of box k about the model's X axis when the model is unrotated (yaw pi/2): its Y
// axis is (0, cos a, sin a).
float box_pitch(const EntityMeshBuilder& b, size_t k) {
  const Vec3 up = box_up(b, k);
  return std::atan2(up[2], up[1]);
}

TEST(CreatureModels, BoxCountsAndFaceTilesOnTheFrontOfTheHead) {
  struct Case {
    const char* name;
    std::function<void(EntityMeshBuilder&, Vec3, float)> build;
    size_t boxes, head;
    int main_tile, face_tile;
  } cases[] = {
      {"bunny", [](auto& b, Vec3 p, float yaw) { build_bunny(b, p, yaw, kLit); }, 5, 2, 69, 66},
      {"sheep", [](auto& b, Vec3 p, float yaw) { build_sheep(b, p, yaw, 0.3f, kLit); }, 6, 5, 26, 67},
      {"chicken", [](auto& b, Vec3 p, float yaw) { build_chicken(b, p, yaw, 0.3f, kLit); }, 4, 3, 26, 65},
      {"goblin", [](auto& b, Vec3 p, float yaw) { build_goblin(b, p, yaw, 0.3f, kLit); }, 6, 3, 77, 76},
      {"spider", [](auto& b, Vec3 p, float yaw) { build_spider(b, p, yaw, 0.3f, kLit); }, 6, 5, 75, 74},
      {"zombie", [](auto& b, Vec3 p, float yaw) { build_zombie(b, p, yaw, 0.3f, kLit); }, 6, 5, 73, 72},
  };
  for (const Case& c : cases) {
    EntityMeshBuilder b;
    c.build(b, {3, 4, 5}, 0.0f);  // yaw 0 looks along +x
    ASSERT_EQ(box_count(b), c.boxes) << c.name;
    ASSERT_EQ(b.indices.size(), c.boxes * 36) << c.name;
    for (int f = 0; f < 6; ++f) {
      EXPECT_EQ(face_tile(b, c.head, f), f == POS_Z ? c.face_tile : c.main_tile) << c.name << " face " << f;
    }
    // The face is the head's side furthest along the heading.
    const auto [lo, hi] = box_bounds(b, c.head);
    for (size_t v = 0; v < 4; ++v) EXPECT_NEAR(pos(b, 24 * c.head + 16 + v)[0], hi[0], 1e-5f) << c.name;
    for (const ChunkVertex& v : b.verts) EXPECT_EQ(v.light[0], 1.0f);
  }
  EntityMeshBuilder cart;
  build_cart(cart, {0, 0, 0}, 1.0f, kLit);
  ASSERT_EQ(box_count(cart), 6u);  // body, rim, four wheels
  EXPECT_EQ(face_tile(cart, 0, 0), 137);
  EXPECT_EQ(face_tile(cart, 1, 0), 10);
  for (size_t k = 2; k < 6; ++k) EXPECT_EQ(face_tile(cart, k, 0), 16);
}

TEST(CreatureModels, SheepHeadFollowsTheYaw) {
  const Vec3 p = {10, 64, -3};
  EntityMeshBuilder b;
  build_sheep(b, p, kPi / 2, 0.0f, kLit);  // unrotated
  expect_near(box_base(b, 5), {10, 64.62f, -2.58f}, 1e-5f, "yaw pi/2");
  expect_near(box_across(b, 5), {0.3f, 0, 0}, 1e-5f, "yaw pi/2 X axis");
  b.clear();
  build_sheep(b, p, 0.0f, 0.0f, kLit);
  expect_near(box_base(b, 5), {10.42f, 64.62f, -3}, 1e-5f, "yaw 0");
  expect_near(box_across(b, 5), {0, 0, -0.3f}, 1e-5f, "yaw 0 X axis");
}

TEST(CreatureModels, SheepLegsSwingInDiagonalPairs) {
  EntityMeshBuilder b;
  build_sheep(b, {0, 0, 0}, kPi / 2, kPi / 2, kLit);
  const float want[4] = {0.5f, -0.5f, -0.5f, 0.5f};  // front-left, front-right, back-left, back-right
  const Vec3 pivots[4] = {{-0.18f, 0.35f, 0.26f}, {0.18f, 0.35f, 0.26f}, {-0.18f, 0.35f, -0.26f}, {0.18f, 0.35f, -0.26f}};
  for (size_t leg = 0; leg < 4; ++leg) {
    EXPECT_NEAR(box_pitch(b, leg), want[leg], 1e-5f) << "leg " << leg;
    // The top hangs at the pivot; a positive pitch puts the foot behind it (toward -Z).
    const Vec3 foot = box_base(b, leg);
    expect_near(sub(foot, scaled(box_up(b, leg), -1.0f)), pivots[leg], 1e-5f, "top at the pivot");
    EXPECT_EQ(foot[2] < pivots[leg][2], want[leg] > 0) << "leg " << leg;
  }
}

TEST(CreatureModels, ChickenBobsAndSpiderLegsSplay) {
  EntityMeshBuilder b;
  build_chicken(b, {0, 0, 0}, kPi / 2, kPi / 2, kLit);
  EXPECT_NEAR(box_base(b, 2)[1], 0.28f, 1e-6f);  // body lifted by 0.04 |sin|
  EXPECT_NEAR(box_base(b, 3)[1], 0.54f, 1e-6f);
  b.clear();
  build_spider(b, {0, 0, 0}, kPi / 2, 0.0f, kLit);
  for (size_t leg = 0; leg < 4; ++leg) {
    const Vec3 foot = box_base(b, leg);
    const bool left = leg % 2 == 0;
    EXPECT_EQ(foot[0] < 0, left) << "leg " << leg << " reaches outward";
    EXPECT_LT(foot[1], 0.42f) << "leg " << leg << " reaches down";
    EXPECT_NEAR(std::fabs(foot[0]), 0.35f + 0.55f * std::sin(0.75f), 1e-5f);
  }
}

LookBytes look_of(uint8_t skin, uint8_t hair, uint8_t shirt, uint8_t trousers, uint8_t face, uint8_t hat) {
  return {skin, hair, shirt, trousers, face, hat};
}
uint64_t armour_of(int helmet, int chest, int legs, int boots) {
  const auto pair = [](int tile) { return tile < 0 ? uint64_t{0} : (uint64_t(tile) << 8 | 1); };
  return pair(helmet) | pair(chest) << 16 | pair(legs) << 32 | pair(boots) << 48;
}

TEST(PlayerModel, AppearanceTilesOnLegsTorsoArmsAndHead) {
  EntityMeshBuilder b;
  build_player(b, {0, 0, 0}, kPi / 2, 0.0f, look_of(2, 3, 4, 5, 1, 0), 0, kLit, 0.0f);
  ASSERT_EQ(box_count(b), 6u);  // legs, torso, arms, head
  EXPECT_EQ(face_tile(b, 0, 0), 25);  // trousers 5
  EXPECT_EQ(face_tile(b, 1, 0), 25);
  EXPECT_EQ(face_tile(b, 2, 0), 25);  // shirt 4
  EXPECT_EQ(face_tile(b, 3, 0), 95);  // skin 2
  EXPECT_EQ(face_tile(b, 4, 0), 95);
  const int head[6] = {95, 95, 102, 95, 98, 102};  // skin sides and bottom, hair top and back, face front
  for (int f = 0; f < 6; ++f) EXPECT_EQ(face_tile(b, 5, f), head[f]) << "face " << f;

  // Bytes past the tables wrap into them instead of reading past their ends.
  b.clear();
  build_player(b, {0, 0, 0}, 0.0f, 0.0f, look_of(6, 255, 8, 6, 3, 9), 0, kLit, 0.0f);
  EXPECT_EQ(face_tile(b, 3, 0), 94);
  EXPECT_EQ(face_tile(b, 5, POS_Z), 64);
}

TEST(PlayerModel, StandingWalkSwingsLegsAndArms) {
  EntityMeshBuilder b;
  build_player(b, {0, 0, 0}, kPi / 2, 1.0f, look_of(1, 0, 0, 0, 0, 0), 0, kLit, 0.0f);
  const float a2 = 0.7f * std::sin(1.0f);
  EXPECT_NEAR(box_pitch(b, 0), a2, 1e-5f);            // left leg
  EXPECT_NEAR(box_pitch(b, 1), -a2, 1e-5f);           // right leg
  EXPECT_NEAR(box_pitch(b, 3), -0.56f * std::sin(1.0f), 1e-5f);  // left arm
  EXPECT_NEAR(box_pitch(b, 4), 0.56f * std::sin(1.0f), 1e-5f);
  // Arms hang 0.48 from their shoulders: the top 0.02 above the pivot.
  const float arm = -0.56f * std::sin(1.0f);
  expect_near(sub(box_base(b, 3), scaled(box_up(b, 3), -1.0f)), {-0.35f, 1.0f + 0.02f * std::cos(arm), 0.02f * std::sin(arm)},
              1e-5f, "arm top");
}

TEST(PlayerModel, SwimmingPitchesTheBodyAboutTheHips) {
  EntityMeshBuilder b;
  const Vec3 p = {4, 70, -2};
  build_player(b, p, kPi / 2, 0.0f, look_of(1, 0, 0, 0, 0, 0), 0, kLit, 1.0f);
  expect_near(box_centre(b, 5), {4, 71.124f, -1.610f}, 2e-3f, "head centre");
  // The torso, standing at 0.5 in the body frame, tilts with the body about y 0.9.
  EXPECT_NEAR(box_pitch(b, 2), 1.05f, 1e-5f);
  const Vec3 torso = box_base(b, 2);
  EXPECT_NEAR(torso[1], 70.9f - 0.4f * std::cos(1.05f), 1e-4f);
  EXPECT_NEAR(torso[2], -2.0f - 0.4f * std::sin(1.05f), 1e-4f);
  // At w = 1 and phase 0 the arms reach forward by -1 and the legs are straight in the body.
  EXPECT_NEAR(box_pitch(b, 3), 1.05f - 1.0f, 1e-5f);
  EXPECT_NEAR(box_pitch(b, 0), 1.05f, 1e-5f);
}

TEST(PlayerModel, ArmourReplacesTilesAndAddsBoots) {
  EntityMeshBuilder b;
  build_player(b, {0, 0, 0}, kPi / 2, 0.0f, look_of(1, 0, 0, 0, 0, 0), armour_of(-1, 137, 139, 125), kLit, 0.0f);
  ASSERT_EQ(box_count(b), 8u);  // leg, boot, leg, boot, torso, arms, head
  EXPECT_EQ(face_tile(b, 0, 0), 139);
  EXPECT_EQ(face_tile(b, 1, 0), 125);
  EXPECT_EQ(face_tile(b, 2, 0), 139);
  EXPECT_EQ(face_tile(b, 3, 0), 125);
  EXPECT_EQ(face_tile(b, 4, 0), 137);
  // Each boot stands at its leg's foot.
  expect_near(box_base(b, 1), box_base(b, 0), 1e-6f, "left boot");
  expect_near(box_base(b, 3), box_base(b, 2), 1e-6f, "right boot");
  // A pair with the worn bit clear draws its default tile.
  b.clear();
  build_player(b, {0, 0, 0}, kPi / 2, 0.0f, look_of(1, 0, 0, 0, 0, 0), uint64_t{139} << 40, kLit, 0.0f);
  EXPECT_EQ(box_count(b), 6u);
  EXPECT_EQ(face_tile(b, 0, 0), 71);
}

TEST(PlayerModel, HeadgearByHatShapeAndAHelmetHidesEveryHat) {
  struct Case {
    uint8_t hat;
    size_t extra_boxes;
    int tile;
  } cases[] = {{0, 0, -1}, {1, 1, 70}, {2, 2, 21}, {3, 1, 18}, {4, 5, 44}};
  for (const Case& c : cases) {
    EntityMeshBuilder b;
    build_player(b, {0, 0, 0}, kPi / 2, 0.0f, look_of(1, 0, 0, 0, 0, c.hat), 0, kLit, 0.0f);
    ASSERT_EQ(box_count(b), 6 + c.extra_boxes) << "hat " << int(c.hat);
    for (size_t k = 6; k < box_count(b); ++k) EXPECT_EQ(face_tile(b, k, 0), c.tile) << "hat " << int(c.hat);

    b.clear();
    build_player(b, {0, 0, 0}, kPi / 2, 0.0f, look_of(1, 0, 0, 0, 0, c.hat), armour_of(122, -1, -1, -1), kLit, 0.0f);
    ASSERT_EQ(box_count(b), 7u) << "hat " << int(c.hat) << " under a helmet";
    EXPECT_EQ(face_tile(b, 6, 0), 122);
    expect_near(box_base(b, 6), {0, 1.52f, 0}, 1e-5f, "helmet");
  }
  // The cap takes the chestplate's tile when one is worn.
  EntityMeshBuilder b;
  build_player(b, {0, 0, 0}, kPi / 2, 0.0f, look_of(1, 0, 0, 0, 0, HAT_CAP), armour_of(-1, 138, -1, -1), kLit, 0.0f);
  ASSERT_EQ(box_count(b), 7u);
  EXPECT_EQ(face_tile(b, 6, 0), 138);
}

}  // namespace
