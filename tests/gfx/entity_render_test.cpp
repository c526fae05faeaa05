// The model mesh builder: box corners, winding, shades and tiles, the frame operations,
// and the upload into GPU buffers that only grow.
#include "gfx/entity_render.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "gpu_fixture.hpp"
#include "model_helpers.hpp"

namespace {

using namespace gfx::entity_render;
using namespace model_test;

// Right-handed, so swapping a and b flips the sign; the winding checks below depend on that order.
Vec3 cross(Vec3 a, Vec3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
float dot(Vec3 a, Vec3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Faces share no vertices, since each needs its own shade and tile: 6 x 4 = 24 vertices and 6 x 6
// = 36 indices.
TEST(PushBox, UnitBoxCornersShadesTilesAndIndices) {
  EntityMeshBuilder b;
  b.push_box(Frame{}, {1, 1, 1}, face_tiles(1, 2, 3, 4, 5, 200), LightPair{0.25f, 0.75f});
  ASSERT_EQ(b.verts.size(), 24u);
  ASSERT_EQ(b.indices.size(), 36u);

  // The first vertex: the +X face's top-left corner, tile byte 0's top-left texel.
  const ChunkVertex& first = b.verts[0];
  // The origin is the middle of the box's bottom, so x and z run from -0.5 to 0.5 and y from 0 to
  // 1. Tile 1 is the second of 16 columns in the top row, hence u = 1/16 and v = 0.
  EXPECT_EQ((Vec3{first.pos[0], first.pos[1], first.pos[2]}), (Vec3{0.5f, 1.0f, 0.5f}));
  EXPECT_FLOAT_EQ(first.shade, 0.8f);
  EXPECT_FLOAT_EQ(first.uv[0], 1.0f / 16.0f);
  EXPECT_FLOAT_EQ(first.uv[1], 0.0f);

  // The three tables share the face order +X, -X, +Y, -Y, +Z, -Z. Tile 200 does not fit a signed
  // byte, so it would expose a sign mix-up.
  const float shades[6] = {0.8f, 0.8f, 1.0f, 0.55f, 0.95f, 0.65f};
  const int tiles[6] = {1, 2, 3, 4, 5, 200};
  const Vec3 outward[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int f = 0; f < 6; ++f) {
    const size_t v0 = 4 * size_t(f);
    EXPECT_EQ(face_tile(b, 0, f), tiles[f]) << "face " << f;
    const std::array<float, 4> uv = tile_uv(static_cast<assets::TileId>(tiles[f]));
    // The corners run top-left, top-right, bottom-right, bottom-left, with uv holding left, top,
    // right, bottom.
    const float want_u[4] = {uv[0], uv[2], uv[2], uv[0]}, want_v[4] = {uv[1], uv[1], uv[3], uv[3]};
    for (size_t k = 0; k < 4; ++k) {
      const ChunkVertex& v = b.verts[v0 + k];
      EXPECT_FLOAT_EQ(v.shade, shades[f]) << "face " << f;
      EXPECT_FLOAT_EQ(v.uv[0], want_u[k]) << "face " << f << " corner " << k;
      EXPECT_FLOAT_EQ(v.uv[1], want_v[k]) << "face " << f << " corner " << k;
      EXPECT_EQ(v.light[0], 0.25f);
      EXPECT_EQ(v.light[1], 0.75f);
      // Every corner lies on the face's plane of the unit box standing on the origin.
      const Vec3 p = pos(b, v0 + k);
      const Vec3 centre = {0, 0.5f, 0};
      EXPECT_FLOAT_EQ(dot(sub(p, centre), outward[f]), 0.5f) << "face " << f << " corner " << k;
    }
    // Clockwise seen from outside: the corners' turning normal points into the box.
    const Vec3 n = cross(sub(pos(b, v0 + 1), pos(b, v0)), sub(pos(b, v0 + 2), pos(b, v0)));
    // On the unit +X face the cross product is (-1, 0, 0), so its dot product with the outward
    // direction is -1.
    EXPECT_LT(dot(n, outward[f]), 0.0f) << "face " << f;
    const uint32_t base = static_cast<uint32_t>(v0);
    // Both triangles start at the first corner and share the diagonal to the third, which keeps
    // one winding for the whole quad.
    const uint32_t want[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(b.indices[6 * size_t(f) + size_t(i)], want[i]) << "face " << f;
  }
}

TEST(PushBox, StandsOnTheFrameOriginAndFollowsItsAxes) {
  EntityMeshBuilder b;
  // A frame turned a quarter about Y and moved: local +X becomes world -Z.
  const Frame f = Frame::at({10, 20, 30}).turned_y(std::numbers::pi_v<float> / 2);
  b.push_box(f, {2, 3, 4}, all_faces(7), {});
  // The 4-long Z side now lies along world X, 10 - 2 to 10 + 2, and the 2-long X side along world
  // Z, 30 - 1 to 30 + 1. The height stays 3, from 20 up.
  const auto [lo, hi] = box_bounds(b, 0);
  expect_near(lo, {8, 20, 29}, 1e-5f, "min");
  expect_near(hi, {12, 23, 31}, 1e-5f, "max");
  expect_near(box_base(b, 0), {10, 20, 30}, 1e-5f, "base");
  for (int face = 0; face < 6; ++face) EXPECT_EQ(face_tile(b, 0, face), 7);

  // A mirrored axis keeps the vertex order, so the faces turn the other way.
  EntityMeshBuilder m;
  Frame mirrored{};
  mirrored.x = {-1, 0, 0};
  m.push_box(mirrored, {1, 1, 1}, all_faces(7), {});
  const Vec3 n = cross(sub(pos(m, 1), pos(m, 0)), sub(pos(m, 2), pos(m, 0)));
  EXPECT_GT(dot(n, {-1, 0, 0}), 0.0f);  // the former +X face now faces -X, counter-clockwise
}

TEST(Frame, TurnsMixAxesAsWritten) {
  // At 0.3 the sine and cosine differ and neither is 0 or 1, so a swapped term or a wrong sign
  // shows. Each turn leaves its own axis alone.
  const float a = 0.3f, c = std::cos(a), s = std::sin(a);
  const Frame x = Frame{}.turned_x(a), y = Frame{}.turned_y(a), z = Frame{}.turned_z(a);
  expect_near(x.y, {0, c, s}, 1e-6f, "turned_x Y");
  expect_near(x.z, {0, -s, c}, 1e-6f, "turned_x Z");
  expect_near(y.x, {c, 0, -s}, 1e-6f, "turned_y X");
  expect_near(y.z, {s, 0, c}, 1e-6f, "turned_y Z");
  expect_near(z.x, {c, s, 0}, 1e-6f, "turned_z X");
  expect_near(z.y, {-s, c, 0}, 1e-6f, "turned_z Y");
  // Moves go along the current (scaled, turned) axes.
  const Frame moved = Frame::at({1, 2, 3}).scaled(2).turned_z(std::numbers::pi_v<float> / 2).moved(1, 0, 0);
  // After the scale and the quarter turn, local X is 2 long and points along world Y, so a move of
  // 1 raises y from 2 to 4.
  expect_near(moved.origin, {1, 4, 3}, 1e-5f, "origin");
}

// The result is the smallest power of two that holds n, at least 256 and never below the current
// capacity: 1200 gives 2048, while 100 with 512 already there stays at 512.
TEST(Capacity, GrowsToPowersOfTwoFrom256) {
  struct Case {
    uint64_t current, n, want;
  } cases[] = {{0, 1, 256}, {0, 24, 256}, {0, 256, 256}, {0, 257, 512}, {256, 300, 512},
               {512, 100, 512}, {0, 1200, 2048}, {2048, 2049, 4096}};
  for (const Case& c : cases) EXPECT_EQ(grown_capacity(c.current, c.n), c.want) << c.current << " " << c.n;

  const std::vector<uint32_t> pattern = quad_index_pattern(8);
  // Eight vertices are two quads, the second repeating the first's pattern plus 4. For 256
  // vertices that is 64 quads x 6 = 384 indices.
  EXPECT_EQ(pattern, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
  EXPECT_EQ(quad_index_pattern(256).size(), 384u);
}

// Fills with boxes of 24 vertices, then with single quads of 4: 300 becomes 12 boxes and 3 quads.
// n must be a multiple of 4, or the last quad overshoots it.
EntityMeshBuilder with_vertices(size_t n) {
  EntityMeshBuilder b;
  while (b.verts.size() + 24 <= n) b.push_box(Frame{}, {1, 1, 1}, all_faces(1), {});
  while (b.verts.size() < n) b.push_quad({}, {}, {}, {});
  return b;
}

TEST(EntityRendererUpload, OneBoxGets256VerticesAndTheQuadCount) {
  auto& g = gfx_test::headless();
  EntityRenderer r;
  EXPECT_EQ(r.capacity, 0u);
  EntityMeshBuilder b;
  b.push_box(Frame{}, {1, 1, 1}, all_faces(1), {});
  const auto mesh = r.upload(g.device, g.queue, b);
  ASSERT_TRUE(mesh.has_value());
  // The draw count covers the 6 quads in use, while the buffers are sized for the full capacity:
  // 256 vertices of 32 bytes and 384 indices of 4 bytes.
  EXPECT_EQ(mesh->index_count, 36u);
  EXPECT_EQ(r.capacity, 256u);
  EXPECT_EQ(mesh->vertex_buffer.size(), 256u * 32u);
  EXPECT_EQ(mesh->index_buffer.size(), 384u * 4u);
  EXPECT_TRUE(mesh->vertex_buffer == *r.vertex_buffer);
}

TEST(EntityRendererUpload, GrowsOnlyPastTheCapacityAndKeepsBuffersForEmptyFrames) {
  auto& g = gfx_test::headless();
  EntityRenderer r;
  // An empty first frame creates no buffers at all.
  EXPECT_FALSE(r.upload(g.device, g.queue, EntityMeshBuilder{}).has_value());
  EXPECT_FALSE(r.vertex_buffer.has_value());

  const EntityMeshBuilder big = with_vertices(300);
  const auto grown = r.upload(g.device, g.queue, big);
  ASSERT_TRUE(grown.has_value());
  // 300 vertices round up to 512, whose 128 quads need 768 indices. The draw count follows the
  // real 75 quads, 75 x 6 = 450.
  EXPECT_EQ(r.capacity, 512u);
  EXPECT_EQ(grown->vertex_buffer.size(), 512u * 32u);
  EXPECT_EQ(grown->index_buffer.size(), 768u * 4u);
  EXPECT_EQ(grown->index_count, 450u);

  const EntityMeshBuilder small = with_vertices(100);
  const auto later = r.upload(g.device, g.queue, small);
  ASSERT_TRUE(later.has_value());
  EXPECT_EQ(r.capacity, 512u);
  // The smaller mesh reuses the same buffers, so what the larger one left past its 100 vertices
  // must stay undrawn; the count of 25 x 6 = 150 sees to that.
  EXPECT_TRUE(later->vertex_buffer == grown->vertex_buffer);
  EXPECT_TRUE(later->index_buffer == grown->index_buffer);
  EXPECT_EQ(later->index_count, 150u);

  // Nothing to draw: nothing returned, the buffers stay for the next frame.
  EXPECT_FALSE(r.upload(g.device, g.queue, EntityMeshBuilder{}).has_value());
  ASSERT_TRUE(r.vertex_buffer.has_value());
  EXPECT_TRUE(*r.vertex_buffer == grown->vertex_buffer);
  EXPECT_EQ(r.capacity, 512u);
}

TEST(EntityMeshBuilder, ClearKeepsTheAllocations) {
  EntityMeshBuilder b = with_vertices(240);
  // Read before clear(), so that refilling to the same size next time needs no new allocation.
  const auto vcap = b.verts.capacity(), icap = b.indices.capacity();
  b.clear();
  EXPECT_TRUE(b.verts.empty());
  EXPECT_TRUE(b.indices.empty());
  EXPECT_EQ(b.verts.capacity(), vcap);
  EXPECT_EQ(b.indices.capacity(), icap);
}

}  // namespace
