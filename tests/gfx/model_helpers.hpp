// Reading boxes back out of a model list: each push_box is 24 vertices, faces +X, -X, +Y,
// -Y, +Z, -Z of 4 corners each, so a box's frame can be recovered from its corners.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>

#include "gfx/entity_render.hpp"

namespace model_test {

using gfx::entity_render::EntityMeshBuilder;
using gfx::entity_render::Vec3;

inline size_t box_count(const EntityMeshBuilder& b) { return b.verts.size() / 24; }

inline Vec3 pos(const EntityMeshBuilder& b, size_t vertex) {
  const auto& p = b.verts.at(vertex).pos;
  return {p[0], p[1], p[2]};
}
inline Vec3 sub(Vec3 a, Vec3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3 scaled(Vec3 a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }

// The centre of box k's bottom face: where the box stands.
inline Vec3 box_base(const EntityMeshBuilder& b, size_t k) {
  Vec3 c{};
  for (size_t v = 0; v < 4; ++v) {
    const Vec3 p = pos(b, 24 * k + 12 + v);
    for (int a = 0; a < 3; ++a) c[a] += p[a] / 4.0f;
  }
  return c;
}
inline Vec3 box_centre(const EntityMeshBuilder& b, size_t k) {
  Vec3 c{};
  for (size_t v = 0; v < 24; ++v) {
    const Vec3 p = pos(b, 24 * k + v);
    for (int a = 0; a < 3; ++a) c[a] += p[a] / 24.0f;
  }
  return c;
}
// The box's Y axis times its height: the +X face's top-left minus bottom-left corner.
inline Vec3 box_up(const EntityMeshBuilder& b, size_t k) { return sub(pos(b, 24 * k + 0), pos(b, 24 * k + 3)); }
// The box's X axis times its width: along the -Y face from its first to its second corner.
inline Vec3 box_across(const EntityMeshBuilder& b, size_t k) { return sub(pos(b, 24 * k + 13), pos(b, 24 * k + 12)); }
inline std::array<Vec3, 2> box_bounds(const EntityMeshBuilder& b, size_t k) {
  Vec3 lo = pos(b, 24 * k), hi = lo;
  for (size_t v = 1; v < 24; ++v) {
    const Vec3 p = pos(b, 24 * k + v);
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::fmin(lo[a], p[a]);
      hi[a] = std::fmax(hi[a], p[a]);
    }
  }
  return {lo, hi};
}

// The atlas tile whose top-left corner a vertex's uv names.
inline int tile_at(const EntityMeshBuilder& b, size_t vertex) {
  const auto& uv = b.verts.at(vertex).uv;
  return static_cast<int>(std::lround(uv[0] * 16.0f)) + 16 * static_cast<int>(std::lround(uv[1] * 16.0f));
}
// Tile of face f (0..5, the face order) of box k.
inline int face_tile(const EntityMeshBuilder& b, size_t k, int f) { return tile_at(b, 24 * k + 4 * size_t(f)); }

inline void expect_near(Vec3 got, Vec3 want, float tol, const char* what) {
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(got[a], want[a], tol) << what << " axis " << a;
}

}  // namespace model_test
