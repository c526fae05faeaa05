// Item models: tools by kind and material, the extruded icon's walls, the held item's
// hand frame and the dropped item's float and ground frame.
#include "gfx/item_models.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "model_helpers.hpp"

namespace {

using namespace gfx::entity_render;
using namespace model_test;

constexpr LightPair kLit{0.6f, 0.2f};

TEST(PushTool, BoxesByKindWithHeadAndHandleTiles) {
  struct Case {
    uint8_t kind;
    size_t boxes;
  } cases[] = {{0, 4}, {1, 3}, {2, 3}, {3, 3}, {4, 4}, {5, 0}, {255, 0}};
  for (const Case& c : cases) {
    EntityMeshBuilder b;
    push_tool(b, Frame{}, c.kind, 5, kLit);
    ASSERT_EQ(box_count(b), c.boxes) << "kind " << int(c.kind);
    for (size_t k = 0; k < c.boxes; ++k) EXPECT_EQ(face_tile(b, k, 0), k == 0 ? 7 : 139) << "kind " << int(c.kind);
  }
  const int heads[8] = {10, 4, 137, 138, 137, 139, 23, 125};
  for (uint8_t m = 0; m < 8; ++m) {
    EntityMeshBuilder b;
    push_tool(b, Frame{}, 4, m, kLit);
    EXPECT_EQ(face_tile(b, 2, 0), heads[m]) << "material " << int(m);
  }
  // The sword's grip starts just below the origin; the pickaxe's points bend down.
  EntityMeshBuilder sword;
  push_tool(sword, Frame{}, 4, 0, kLit);
  EXPECT_NEAR(box_base(sword, 0)[1], -0.02f, 1e-6f);
  EntityMeshBuilder pick;
  push_tool(pick, Frame{}, 0, 0, kLit);
  EXPECT_LT(box_base(pick, 2)[1], 0.47f);
  EXPECT_LT(box_base(pick, 2)[0], -0.24f);
}

assets::TileMask mask_with(std::initializer_list<std::pair<int, int>> texels) {
  assets::TileMask m{};
  for (auto [row, col] : texels) m[size_t(row)] = uint16_t(m[size_t(row)] | (1u << col));
  return m;
}

float quad_shade(const EntityMeshBuilder& b, size_t q) { return b.verts[4 * q].shade; }

TEST(ExtrudedIcon, TwoTopLeftTexelsGiveEightQuads) {
  EntityMeshBuilder b;
  push_extruded_mask(b, Frame{}, 1.6f, 33, mask_with({{0, 0}, {0, 1}}), kLit);
  ASSERT_EQ(b.verts.size(), 32u);
  ASSERT_EQ(b.indices.size(), 48u);
  // front, back, first texel's top, bottom, left, second texel's top, bottom, right
  const float shades[8] = {0.95f, 0.65f, 1.0f, 0.55f, 0.8f, 1.0f, 0.55f, 0.8f};
  for (size_t q = 0; q < 8; ++q) EXPECT_FLOAT_EQ(quad_shade(b, q), shades[q]) << "quad " << q;
  const float p = 0.1f, m = 0.05f;
  // Front at z = +m over the whole slab, back at -m with the texture corners in the same order.
  expect_near(pos(b, 0), {0, 1.6f, m}, 1e-6f, "front top-left");
  expect_near(pos(b, 2), {1.6f, 0, m}, 1e-6f, "front bottom-right");
  expect_near(pos(b, 4), {1.6f, 1.6f, -m}, 1e-6f, "back first corner");
  EXPECT_FLOAT_EQ(b.verts[4].uv[0], b.verts[0].uv[0]);
  // The walls.
  expect_near(pos(b, 8), {0, 1.6f, -m}, 1e-6f, "top wall of texel 0");
  expect_near(pos(b, 12), {0, 1.6f - p, m}, 1e-6f, "bottom wall of texel 0");
  expect_near(pos(b, 16), {0, 1.6f, -m}, 1e-6f, "left wall of texel 0");
  expect_near(pos(b, 28), {2 * p, 1.6f, m}, 1e-6f, "right wall of texel 1");
  // Each wall samples its texel's centre: tile 33 is column 1, row 2.
  for (size_t v = 8; v < 20; ++v) {
    EXPECT_FLOAT_EQ(b.verts[v].uv[0], 1.0f / 16 + 0.5f / 256);
    EXPECT_FLOAT_EQ(b.verts[v].uv[1], 2.0f / 16 + 0.5f / 256);
  }
  EXPECT_FLOAT_EQ(b.verts[20].uv[0], 1.0f / 16 + 1.5f / 256);
  for (const ChunkVertex& v : b.verts) EXPECT_EQ(v.light[1], 0.2f);
}

TEST(ExtrudedIcon, EmptyAndFullMasks) {
  EntityMeshBuilder empty;
  push_extruded_mask(empty, Frame{}, 1.0f, 33, assets::TileMask{}, kLit);
  EXPECT_EQ(empty.verts.size(), 8u);
  assets::TileMask full;
  full.fill(0xFFFF);
  EntityMeshBuilder b;
  push_extruded_mask(b, Frame{}, 1.0f, 33, full, kLit);
  EXPECT_EQ(b.verts.size() / 4, 2u + 64u);  // only the tile's rim has walls
  // The real icon path reads the painted tile's mask and appends whole quads.
  EntityMeshBuilder real;
  push_extruded_icon(real, Frame{}, 1.0f, 81, kLit);
  EXPECT_GE(real.verts.size(), 8u);
  EXPECT_EQ(real.verts.size() % 4, 0u);
  EXPECT_EQ(real.indices.size(), real.verts.size() / 4 * 6);
}

TEST(HeldItem, BlockFrameOriginAxesAndSwing) {
  EntityMeshBuilder b;
  const ItemModel block{ITEM_BLOCK, 1, 2, 3};
  build_held(b, {0, 0, 0}, {0, 0, 1}, 0.0f, 0.0f, 0.0f, block, kLit);
  ASSERT_EQ(box_count(b), 1u);
  expect_near(box_base(b, 0), {-0.4f, -0.37f, 0.55f}, 1e-5f, "hand point");
  expect_near(scaled(box_across(b, 0), 1.0f / 0.16f), {-0.878f, 0, 0.479f}, 1e-3f, "X axis");
  EXPECT_EQ(face_tile(b, 0, POS_Y), 1);
  EXPECT_EQ(face_tile(b, 0, NEG_Y), 2);
  for (int f : {POS_X, NEG_X, POS_Z, NEG_Z}) EXPECT_EQ(face_tile(b, 0, f), 3);

  b.clear();
  build_held(b, {0, 0, 0}, {0, 0, 1}, 0.0f, 0.5f, 0.0f, block, kLit);
  expect_near(box_base(b, 0), {-0.22f, -0.42f, 0.61f}, 1e-5f, "mid-swing hand point");

  // The eye point carries the whole frame.
  b.clear();
  build_held(b, {5, 70, -3}, {0, 0, 1}, 0.0f, 0.0f, 0.0f, block, kLit);
  expect_near(box_base(b, 0), {4.6f, 69.63f, -2.45f}, 1e-4f, "from an eye");
}

TEST(HeldItem, NothingForAVerticalOrBrokenViewAndEveryKindOtherwise) {
  for (Vec3 dir : {Vec3{0, 1, 0}, Vec3{0, -1, 0}, Vec3{NAN, 0, 1}, Vec3{0, 0, 0}}) {
    EntityMeshBuilder b;
    build_held(b, {0, 0, 0}, dir, 0.0f, 0.0f, 0.0f, ItemModel{ITEM_BLOCK, 1, 2, 3}, kLit);
    EXPECT_TRUE(b.verts.empty()) << dir[0] << " " << dir[1] << " " << dir[2];
  }
  struct Case {
    ItemModel item;
    size_t min_quads;
  } cases[] = {{{ITEM_BLOCK, 1, 2, 3}, 6}, {{ITEM_TOOL, 2, 1, 0}, 18}, {{ITEM_FLAT, 81, 0, 0}, 2}, {{ITEM_SINGLE, 68, 0, 0}, 6},
               {{7, 1, 1, 1}, 0}};
  for (const Case& c : cases) {
    EntityMeshBuilder b;
    build_held(b, {0, 0, 0}, {0.6f, 0, 0.8f}, 1.0f, 0.3f, 0.5f, c.item, kLit);
    EXPECT_GE(b.verts.size() / 4, c.min_quads) << "kind " << int(c.item.kind);
    if (c.item.kind > 3) {
      EXPECT_TRUE(b.verts.empty());
    }
  }
  EntityMeshBuilder hand;
  build_held(hand, {0, 0, 0}, {0, 0, 1}, 0.0f, 0.0f, 0.0f, ItemModel{ITEM_SINGLE, 68, 0, 0}, kLit);
  ASSERT_EQ(box_count(hand), 1u);
  for (int f = 0; f < 6; ++f) EXPECT_EQ(face_tile(hand, 0, f), 68);
}

TEST(DroppedItem, FloatsAboveItsGroundFrame) {
  EntityMeshBuilder b;
  build_dropped(b, {2, 10, 3}, 0.0f, ItemModel{ITEM_BLOCK, 1, 2, 3}, kLit);
  ASSERT_EQ(box_count(b), 5u);
  expect_near(box_base(b, 0), {2, 10.26f, 3}, 1e-5f, "item base at time 0");
  for (size_t k = 1; k < 5; ++k) {
    EXPECT_NEAR(box_base(b, k)[1], 10.012f, 1e-5f) << "frame box " << k;
    EXPECT_EQ(face_tile(b, k, 0), 26);
  }
  // The four frame boxes outline a 0.73 square.
  Vec3 lo = box_bounds(b, 1)[0], hi = box_bounds(b, 1)[1];
  for (size_t k = 2; k < 5; ++k) {
    const auto [l, h] = box_bounds(b, k);
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::fmin(lo[a], l[a]);
      hi[a] = std::fmax(hi[a], h[a]);
    }
  }
  EXPECT_NEAR(hi[0] - lo[0], 0.73f, 1e-5f);
  EXPECT_NEAR(hi[2] - lo[2], 0.73f, 1e-5f);

  // It bobs between 0.2 and 0.32 and spins at 1.3 radians a second.
  const float t = std::numbers::pi_v<float> / 4.4f;  // sin(2.2 t) = 1
  b.clear();
  build_dropped(b, {0, 0, 0}, t, ItemModel{ITEM_SINGLE, 68, 0, 0}, kLit);
  EXPECT_NEAR(box_base(b, 0)[1], 0.32f, 1e-5f);
  const Vec3 x = scaled(box_across(b, 0), 1.0f / 0.26f);
  expect_near(x, {std::cos(1.3f * t), 0, -std::sin(1.3f * t)}, 1e-5f, "spin");
  // A flat item's slab is centred on the spin axis.
  b.clear();
  build_dropped(b, {0, 0, 0}, 0.0f, ItemModel{ITEM_FLAT, 81, 0, 0}, kLit);
  expect_near(pos(b, 0), {-0.21f, 0.26f + 0.42f, 0.42f / 32}, 1e-5f, "flat front top-left");
}

}  // namespace
