#include "voxel/mesher.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "voxel/block.hpp"
#include "voxel/chunk.hpp"
#include "voxel/world.hpp"

namespace voxel::mesher {
namespace {

// A world of air columns around (0, 0), every cell under open sky; tests place blocks
// and light bytes directly.
struct MeshWorld {
  world::World world{1};

  explicit MeshWorld(bool all_neighbours = true) {
    for (int dz = -1; dz <= 1; ++dz) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (all_neighbours || (dx == 0 && dz == 0)) load(dx, dz);
      }
    }
  }
  void load(int cx, int cz) {
    chunk::Chunk column;
    std::memset(column.light.get(), 0xF0, chunk::CELL_COUNT);
    world.chunks.insert_or_assign(chunk::ChunkPos{cx, cz}, std::move(column));
  }
  void unload(int cx, int cz) { world.chunks.erase(chunk::ChunkPos{cx, cz}); }
  void set(int x, int y, int z, uint8_t id) { ASSERT_TRUE(world.set_block(x, y, z, id)); }
  void set_light(int x, int y, int z, uint8_t byte) {
    world.find(chunk::ChunkPos::of_block(x, z))->light[chunk::cell_index(x & 15, y, z & 15)] = byte;
  }
  ChunkMesh mesh() {
    std::optional<ChunkMesh> mesh = mesh_chunk(world, 0, 0);
    EXPECT_TRUE(mesh.has_value());
    return mesh ? std::move(*mesh) : ChunkMesh{};
  }
};

size_t quads(const MeshData& data) { return data.verts.size() / 4; }

Vec2 tile_corner(unsigned tile, int k) {
  float ul = static_cast<float>(tile & 15) / 16.0f, vt = static_cast<float>(tile >> 4) / 16.0f;
  float ur = ul + 1.0f / 16.0f, vb = vt + 1.0f / 16.0f;
  const Vec2 corners[4] = {{ul, vt}, {ul, vb}, {ur, vb}, {ur, vt}};
  return corners[k];
}

// The set of faces a quad list covers, by the quad's first vertex position.
float min_y(const MeshData& data) {
  float y = 1e9f;
  for (const ChunkVertex& v : data.verts) y = std::min(y, v.pos[1]);
  return y;
}
float max_y(const MeshData& data) {
  float y = -1e9f;
  for (const ChunkVertex& v : data.verts) y = std::max(y, v.pos[1]);
  return y;
}

TEST(MeshChunk, MissingAndEmptyColumns) {
  MeshWorld w;
  EXPECT_FALSE(mesh_chunk(w.world, 5, 5).has_value());
  ChunkMesh air = w.mesh();
  EXPECT_TRUE(air.opaque.verts.empty() && air.cutout.verts.empty() && air.water.verts.empty());
  EXPECT_TRUE(air.opaque.indices.empty());
}

TEST(MeshChunk, CubeFacesAgainstNeighbours) {
  struct Case {
    const char* what;
    int x, y, z;
    bool neighbour_loaded;
    size_t opaque_quads;
  } cases[] = {
      {"free block in the air", 5, 40, 5, true, 6},
      {"no bottom face at y 0 (bedrock below)", 5, 0, 5, true, 5},
      {"face toward an unloaded column is absent", 15, 40, 5, false, 5},
      {"face toward a loaded air column is drawn", 15, 40, 5, true, 6},
      {"top layer draws its top face", 5, 255, 5, true, 6},
  };
  for (const Case& c : cases) {
    MeshWorld w;
    if (!c.neighbour_loaded) w.unload(1, 0);
    w.set(c.x, c.y, c.z, 3);
    ChunkMesh mesh = w.mesh();
    EXPECT_EQ(quads(mesh.opaque), c.opaque_quads) << c.what;
    EXPECT_EQ(mesh.opaque.indices.size(), c.opaque_quads * 6) << c.what;
    EXPECT_TRUE(mesh.cutout.verts.empty()) << c.what;
  }
}

// Every block of the table, alone in open air, is drawn by the shape its row names: a cube
// shows its six faces, a shaped block some quads, air none. Sized by the table, so a block
// added to it and missed by the mesher's own tables shows here as drawn wrongly.
TEST(MeshChunk, EveryBlockAloneIsDrawnByItsShape) {
  for (int id = 0; id < block::BLOCK_COUNT; ++id) {
    const auto stored = static_cast<uint8_t>(id);
    MeshWorld w;
    w.set(5, 40, 5, stored);
    ChunkMesh mesh = w.mesh();
    const size_t all = quads(mesh.opaque) + quads(mesh.cutout) + quads(mesh.water);
    switch (block::shape(stored)) {
      case block::BlockShape::Empty:
        EXPECT_EQ(all, 0u) << int{id};
        break;
      case block::BlockShape::Cube:
        EXPECT_EQ(all, 6u) << int{id};
        EXPECT_EQ(quads(mesh.opaque), block::is_opaque(stored) ? 6u : 0u) << int{id};
        break;
      case block::BlockShape::Cross:
      case block::BlockShape::Torch:
      case block::BlockShape::Fence:
      case block::BlockShape::Bed:
      case block::BlockShape::Flag:
      case block::BlockShape::Rail:
      case block::BlockShape::Ladder:
      case block::BlockShape::FenceGate:
      case block::BlockShape::Stairs:
      case block::BlockShape::Portal:
      case block::BlockShape::EndPortal:
        EXPECT_GT(all, 0u) << int{id};
        EXPECT_EQ(quads(mesh.opaque), 0u) << int{id};
        break;
    }
  }
}

TEST(MeshChunk, TopLayerSeesOpenSky) {
  MeshWorld w;
  w.set(5, 255, 5, 3);
  w.set_light(5, 255, 5, 0);
  ChunkMesh mesh = w.mesh();
  ASSERT_GE(mesh.opaque.verts.size(), 4u);
  for (int k = 0; k < 4; ++k) {  // the top face is the first one emitted
    EXPECT_FLOAT_EQ(mesh.opaque.verts[k].light[0], 1.0f);
    EXPECT_FLOAT_EQ(mesh.opaque.verts[k].light[1], 0.0f);
    EXPECT_FLOAT_EQ(mesh.opaque.verts[k].pos[1], 256.0f);
  }
}

TEST(MeshChunk, SeeThroughCubesCullOnlyTheirOwnKind) {
  struct Case {
    uint8_t a, b;
    size_t cutout_quads, opaque_quads;
  } cases[] = {
      {8, 8, 10, 0},    // leaves beside leaves: the shared faces vanish
      {8, 10, 12, 0},   // leaves beside glass: both faces stay
      {10, 10, 10, 0},  // glass beside glass
      {3, 8, 5, 6},     // stone shows its face behind leaves; leaves hide theirs against stone
  };
  for (const Case& c : cases) {
    MeshWorld w;
    w.set(4, 40, 4, c.a);
    w.set(5, 40, 4, c.b);
    ChunkMesh mesh = w.mesh();
    EXPECT_EQ(quads(mesh.cutout), c.cutout_quads) << int(c.a) << "/" << int(c.b);
    EXPECT_EQ(quads(mesh.opaque), c.opaque_quads) << int(c.a) << "/" << int(c.b);
  }
}

TEST(MeshChunk, OcclusionAndQuadFlip) {
  // Stone's top face: open counts 2, 3, 2, 3 when only the diagonal cells beside corners
  // 0 and 2 are opaque; the quad is then split along the 1-3 diagonal.
  MeshWorld w;
  w.set(5, 40, 5, 3);
  w.set(4, 41, 4, 3);
  w.set(6, 41, 6, 3);
  ChunkMesh mesh = w.mesh();
  const std::vector<uint32_t> flipped = {1, 2, 3, 1, 3, 0};
  EXPECT_EQ(std::vector<uint32_t>(mesh.opaque.indices.begin(), mesh.opaque.indices.begin() + 6), flipped);
  const float shades[4] = {0.60f, 1.0f, 0.60f, 1.0f};  // stone keeps its exact face shade
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(mesh.opaque.verts[k].shade, shades[k]) << k;

  MeshWorld open;
  open.set(5, 40, 5, 3);
  ChunkMesh plain = open.mesh();
  const std::vector<uint32_t> straight = {0, 1, 2, 0, 2, 3};
  EXPECT_EQ(std::vector<uint32_t>(plain.opaque.indices.begin(), plain.opaque.indices.begin() + 6), straight);
  EXPECT_FLOAT_EQ(plain.opaque.verts[0].shade, 1.0f);
}

TEST(MeshChunk, SmoothLightAveragesOpenCells) {
  MeshWorld w;
  w.set(5, 40, 5, 3);
  w.set_light(5, 41, 5, 0xF0);  // the cell in front: sky 15
  w.set_light(4, 41, 5, 0x00);  // side of corner 0 along x: dark, open
  w.set(5, 41, 4, 3);           // side of corner 0 along z: opaque, not sampled
  w.set_light(4, 41, 4, 0x0F);  // diagonal: block 15, sampled since one side is open
  ChunkMesh mesh = w.mesh();
  // Corner 0: mean of front (15, 0), side (0, 0), diagonal (0, 15).
  EXPECT_FLOAT_EQ(mesh.opaque.verts[0].light[0], 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(mesh.opaque.verts[0].light[1], 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(mesh.opaque.verts[0].shade, AO_LEVELS[2]);  // one opaque side: two open cells
}

TEST(MeshChunk, UnloadedDiagonalDarkensLikeStone) {
  MeshWorld w;
  w.unload(1, 1);
  w.set(15, 40, 15, 3);
  ChunkMesh mesh = w.mesh();
  // Top face corner 2 sits at (+x, +z): its diagonal cell lies in the unloaded column.
  EXPECT_FLOAT_EQ(mesh.opaque.verts[2].shade, AO_LEVELS[2]);
  EXPECT_FLOAT_EQ(mesh.opaque.verts[0].shade, AO_LEVELS[3]);
}

TEST(MeshChunk, TurnsAndVariesTiles) {
  // Dirt turns and varies its shade; planks (tile 10) never change.
  MeshWorld w;
  for (int i = 0; i < 8; ++i) w.set(2 * i, 40, 2, 2);
  for (int i = 0; i < 8; ++i) w.set(2 * i, 40, 8, 9);
  ChunkMesh mesh = w.mesh();
  bool any_turned = false, any_varied = false;
  for (size_t q = 0; q < quads(mesh.opaque); ++q) {
    const ChunkVertex* v = &mesh.opaque.verts[q * 4];
    bool planks = v[0].pos[2] >= 8.0f;
    const Face& face = FACES[q % 6];
    for (int k = 0; k < 4; ++k) {
      float ratio = v[k].shade / face.shade;
      if (planks) {
        EXPECT_FLOAT_EQ(ratio, 1.0f);
        EXPECT_FLOAT_EQ(v[k].uv[0], tile_corner(10, k)[0]);
        EXPECT_FLOAT_EQ(v[k].uv[1], tile_corner(10, k)[1]);
      } else {
        EXPECT_GE(ratio, 0.95f - 1e-6f);
        EXPECT_LE(ratio, 1.03f + 1e-6f);
        any_varied |= ratio != 1.0f;
        any_turned |= v[0].uv[0] != tile_corner(2, 0)[0] || v[0].uv[1] != tile_corner(2, 0)[1];
      }
    }
  }
  EXPECT_TRUE(any_turned);
  EXPECT_TRUE(any_varied);
}

TEST(MeshChunk, OreBesideSlateUsesItsDeepTile) {
  auto tiles_of = [](const MeshData& data, float z) {
    std::vector<float> u;
    for (const ChunkVertex& v : data.verts)
      if (v.pos[2] >= z && v.pos[2] <= z + 1) u.push_back(v.uv[1]);
    return u;
  };
  MeshWorld w;
  w.set(5, 40, 5, 11);
  w.set(5, 39, 5, 48);
  // Coal ore at the column edge whose only slate lies in an unloaded column.
  w.unload(1, 0);
  w.set(15, 40, 10, 11);
  ChunkMesh mesh = w.mesh();
  // Deep ores sit on row 9 of the atlas (v 9/16 .. 10/16), coal ore on row 0.
  for (float v : tiles_of(mesh.opaque, 5)) {
    if (v > 0.5f) {
      EXPECT_GE(v, 9.0f / 16.0f);
    }
  }
  bool deep_found = false;
  for (float v : tiles_of(mesh.opaque, 5)) deep_found |= v >= 9.0f / 16.0f;
  EXPECT_TRUE(deep_found);
  for (float v : tiles_of(mesh.opaque, 10)) EXPECT_LE(v, 1.0f / 16.0f + 1e-6f);
}

TEST(MeshChunk, WaterSurfaces) {
  {  // a source under open air: its top at 0.875, all five visible faces
    MeshWorld w;
    w.set(5, 40, 5, 16);
    w.set(5, 39, 5, 3);
    ChunkMesh mesh = w.mesh();
    EXPECT_EQ(quads(mesh.water), 5u);
    EXPECT_FLOAT_EQ(max_y(mesh.water), 40.875f);
    for (int k = 0; k < 4; ++k) {
      EXPECT_FLOAT_EQ(mesh.water.verts[k].uv[0], tile_corner(17, k)[0]);
      EXPECT_FLOAT_EQ(mesh.water.verts[k].uv[1], tile_corner(17, k)[1]);
      EXPECT_FLOAT_EQ(mesh.water.verts[k].shade, 1.0f);
    }
  }
  {  // with water above, the sides reach 1.0 and there is no face between the two
    MeshWorld w;
    w.set(5, 40, 5, 16);
    w.set(5, 41, 5, 16);
    w.set(5, 39, 5, 3);
    ChunkMesh mesh = w.mesh();
    EXPECT_EQ(quads(mesh.water), 4u + 5u);
    size_t sides_to_brim = 0;
    for (const ChunkVertex& v : mesh.water.verts) sides_to_brim += v.pos[1] == 41.0f;
    EXPECT_EQ(sides_to_brim, 4u * 2u + 4u * 2u);  // top corners of the lower cell, bottoms of the upper
  }
  {  // a source beside a level-3 cell: one step face from 0.7 to 0.875 toward it
    MeshWorld w;
    w.set(5, 40, 5, 16);
    w.set(6, 40, 5, 69);
    w.set(5, 39, 5, 3);
    w.set(6, 39, 5, 3);
    ChunkMesh mesh = w.mesh();
    // source: top, +Z, -Z, -X, step toward +X; flowing: top, +Z, -Z, +X, none toward the source
    EXPECT_EQ(quads(mesh.water), 5u + 4u);
    bool step_found = false;
    for (size_t q = 0; q < quads(mesh.water); ++q) {
      const ChunkVertex* v = &mesh.water.verts[q * 4];
      if (v[0].pos[0] == 6.0f && v[1].pos[0] == 6.0f && v[0].pos[2] != v[2].pos[2] && v[2].pos[0] == 6.0f) {
        step_found = true;
        EXPECT_FLOAT_EQ(v[0].pos[1], 40.875f);
        EXPECT_FLOAT_EQ(v[1].pos[1], 40.7f);
      }
    }
    EXPECT_TRUE(step_found);
  }
  {  // two sources side by side draw nothing between them; stone beside water shows its face
    MeshWorld w;
    w.set(5, 40, 5, 16);
    w.set(6, 40, 5, 16);
    w.set(7, 40, 5, 3);
    for (int x = 5; x <= 7; ++x) w.set(x, 39, 5, 3);
    ChunkMesh mesh = w.mesh();
    EXPECT_EQ(quads(mesh.water), 2u * 4u - 1u);  // each: top, +Z, -Z, outer side; the +X side meets stone
    EXPECT_FLOAT_EQ(min_y(mesh.water), 40.0f);
    size_t stone_west_faces = 0;
    for (size_t q = 0; q < quads(mesh.opaque); ++q) {
      const ChunkVertex* v = &mesh.opaque.verts[q * 4];
      stone_west_faces += v[0].pos[0] == 7.0f && v[1].pos[0] == 7.0f && v[2].pos[0] == 7.0f && v[0].pos[1] == 41.0f;
    }
    EXPECT_GE(stone_west_faces, 1u);
  }
  {  // a water cell at y 255 is never covered
    MeshWorld w;
    w.set(5, 255, 5, 68);
    ChunkMesh mesh = w.mesh();
    EXPECT_FLOAT_EQ(max_y(mesh.water), 255.5f);
  }
}

std::vector<ChunkVertex> single_block(uint8_t id, int x = 5, int y = 40, int z = 5) {
  MeshWorld w;
  w.set(x, y, z, id);
  return w.mesh().cutout.verts;
}

TEST(MeshShapes, TorchIsDrawnLikeAFlower) {
  std::vector<ChunkVertex> torch = single_block(17);
  std::vector<ChunkVertex> flower = single_block(19);
  ASSERT_EQ(torch.size(), 8u);
  ASSERT_EQ(flower.size(), 8u);
  const Vec3 expected[8] = {{5.15f, 41, 5.15f}, {5.15f, 40, 5.15f}, {5.85f, 40, 5.85f}, {5.85f, 41, 5.85f},
                            {5.15f, 41, 5.85f}, {5.15f, 40, 5.85f}, {5.85f, 40, 5.15f}, {5.85f, 41, 5.15f}};
  for (int i = 0; i < 8; ++i) {
    for (int a = 0; a < 3; ++a) {
      EXPECT_FLOAT_EQ(torch[i].pos[a], expected[i][a]) << i;
      EXPECT_FLOAT_EQ(flower[i].pos[a], expected[i][a]) << i;
    }
    EXPECT_FLOAT_EQ(torch[i].shade, 1.0f);
    EXPECT_FLOAT_EQ(torch[i].uv[0], tile_corner(27, i % 4)[0]);
    EXPECT_FLOAT_EQ(flower[i].uv[1], tile_corner(18, i % 4)[1]);
  }
}

TEST(MeshShapes, GrassTuftIsFixedByPosition) {
  std::vector<ChunkVertex> a = single_block(32, 5, 40, 5);
  std::vector<ChunkVertex> again = single_block(32, 5, 40, 5);
  ASSERT_EQ(a.size(), 8u);
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(std::memcmp(&a[i], &again[i], sizeof(ChunkVertex)), 0);
  float height = a[0].pos[1] - a[1].pos[1];
  EXPECT_GE(height, 0.55f - 1e-5f);
  EXPECT_LE(height, 0.97f + 1e-5f);
  int differing = 0;
  for (int x = 0; x < 8; ++x) {
    std::vector<ChunkVertex> other = single_block(32, x, 40, 9);
    float other_height = other[0].pos[1] - other[1].pos[1];
    float offset = other[0].pos[0] - static_cast<float>(x);
    differing += other_height != height || offset != a[0].pos[0] - 5.0f;
  }
  EXPECT_GE(differing, 4);
}

TEST(MeshShapes, FenceLinks) {
  struct Case {
    const char* what;
    uint8_t east, west, south, north;  // +X, -X, +Z, -Z neighbours
    bool east_unloaded;
    uint32_t links;
  } cases[] = {
      {"lone fence", 0, 0, 0, 0, false, 0},
      {"stone, fence, gate, open gate", 3, 18, 70, 71, false, 0x01010101},
      {"glass and leaves do not link", 10, 8, 66, 0, false, 0},
      {"an unloaded column links", 0, 0, 0, 0, true, 0x01},
  };
  for (const Case& c : cases) {
    MeshWorld w;
    const int x = 15, y = 40, z = 5;
    w.set(x, y, z, 18);
    if (c.east_unloaded) {
      w.unload(1, 0);
    } else {
      w.set(x + 1, y, z, c.east);
    }
    w.set(x - 1, y, z, c.west);
    w.set(x, y, z + 1, c.south);
    w.set(x, y, z - 1, c.north);
    auto around = std::make_unique<ChunkNeighbourhood>();
    ASSERT_TRUE(around->load(w.world, 0, 0));
    EXPECT_EQ(fence_links(*around, x, y, z), c.links) << c.what;
  }
  // A lone fence is its post only; beside stone it adds two rails toward it.
  EXPECT_EQ(single_block(18).size(), 24u);
  MeshWorld w;
  w.set(5, 40, 5, 18);
  w.set(6, 40, 5, 3);
  EXPECT_EQ(w.mesh().cutout.verts.size(), 3u * 24u);
}

TEST(MeshShapes, GateRunsAlongItsFences) {
  auto gate_extent_z = [](bool fences_x) {
    MeshWorld w;
    w.set(5, 40, 5, 70);
    w.set(5, 40, 6, 18);
    w.set(5, 40, 4, 18);
    if (fences_x) {
      w.set(6, 40, 5, 18);
      w.set(4, 40, 5, 18);
    }
    ChunkMesh mesh = w.mesh();
    // The gate's own vertices lie strictly inside cell (5, 40, 5); its fences' rails end on
    // the cell's faces.
    float lo = 1e9f, hi = -1e9f;
    for (const ChunkVertex& v : mesh.cutout.verts) {
      if (std::abs(v.pos[0] - 5.5f) < 0.49f && std::abs(v.pos[2] - 5.5f) < 0.49f) {
        lo = std::min(lo, v.pos[2]);
        hi = std::max(hi, v.pos[2]);
      }
    }
    return hi - lo;
  };
  EXPECT_GT(gate_extent_z(false), 0.5f);  // along Z: its bars span z
  EXPECT_LT(gate_extent_z(true), 0.2f);   // fences on all four sides: along X
}

TEST(MeshShapes, StairsAreNeverCulled) {
  MeshWorld w;
  w.set(5, 40, 5, 72);
  w.set(6, 40, 5, 76);
  ChunkMesh mesh = w.mesh();
  EXPECT_EQ(mesh.cutout.verts.size(), 2u * 2u * 24u);
  EXPECT_TRUE(mesh.opaque.verts.empty());
  // The upper box of 72 covers x 0.5..1, y 0.5..1.
  float min_x = 1e9f;
  for (size_t i = 24; i < 48; ++i) min_x = std::min(min_x, mesh.cutout.verts[i].pos[0]);
  EXPECT_FLOAT_EQ(min_x, 5.5f);
}

TEST(MeshShapes, WallAndFrameOrientation) {
  auto extent = [](const std::vector<ChunkVertex>& verts, int axis) {
    float lo = 1e9f, hi = -1e9f;
    for (const ChunkVertex& v : verts) lo = std::min(lo, v.pos[axis]), hi = std::max(hi, v.pos[axis]);
    return hi - lo;
  };
  {  // a ladder with walls all round clings to -Z; with none it still stands there
    MeshWorld w;
    w.set(5, 40, 5, 51);
    for (auto [dx, dz] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) w.set(5 + dx, 40, 5 + dz, 3);
    std::vector<ChunkVertex> ladder = w.mesh().cutout.verts;
    EXPECT_NEAR(extent(ladder, 2), 0.08f, 1e-5f);
    EXPECT_FLOAT_EQ(std::min_element(ladder.begin(), ladder.end(), [](auto& a, auto& b) { return a.pos[2] < b.pos[2]; })->pos[2], 5.0f);
    std::vector<ChunkVertex> lone = single_block(51);
    EXPECT_NEAR(extent(lone, 2), 0.08f, 1e-5f);
  }
  {  // a portal between obsidian on its X sides spans X; otherwise Z
    MeshWorld w;
    w.set(5, 40, 5, 80);
    w.set(4, 40, 5, 49);
    std::vector<ChunkVertex> spans_x = w.mesh().cutout.verts;
    EXPECT_NEAR(extent(spans_x, 0), 1.0f, 1e-5f);
    EXPECT_NEAR(extent(spans_x, 2), 0.2f, 1e-5f);
    std::vector<ChunkVertex> spans_z = single_block(80);
    EXPECT_NEAR(extent(spans_z, 2), 1.0f, 1e-5f);
  }
  {  // a rail with neighbours only along X runs along X
    MeshWorld w;
    for (int x = 4; x <= 6; ++x) w.set(x, 40, 5, 52);
    ChunkMesh mesh = w.mesh();
    std::vector<ChunkVertex> middle(mesh.cutout.verts.begin() + 72, mesh.cutout.verts.begin() + 144);
    EXPECT_NEAR(extent(middle, 0), 1.0f, 1e-5f);
    EXPECT_LT(extent(middle, 2), 0.6f);
  }
}

TEST(MeshShapes, EmitBoxShowsTheTileAtItsScale) {
  MeshData data;
  emit_box(data, {10, 20, 30}, {0.25f, 0, 0.5f}, {0.75f, 0.5f, 1}, 0x030201, {0.5f, 0.25f});
  ASSERT_EQ(data.verts.size(), 24u);
  ASSERT_EQ(data.indices.size(), 36u);
  // Top face (tile 1): corner 0 at (0, 1, 0) of the box, uv spans d.x by d.z of the tile.
  EXPECT_FLOAT_EQ(data.verts[0].pos[0], 10.25f);
  EXPECT_FLOAT_EQ(data.verts[0].pos[1], 20.5f);
  EXPECT_FLOAT_EQ(data.verts[0].pos[2], 30.5f);
  EXPECT_FLOAT_EQ(data.verts[0].uv[0], 1.0f / 16.0f);
  EXPECT_FLOAT_EQ(data.verts[2].uv[0], 1.0f / 16.0f + 0.5f / 16.0f);
  EXPECT_FLOAT_EQ(data.verts[2].uv[1], 0.5f / 16.0f);
  EXPECT_FLOAT_EQ(data.verts[4].uv[0], 2.0f / 16.0f);   // bottom: tile 2
  EXPECT_FLOAT_EQ(data.verts[8].uv[0], 3.0f / 16.0f);   // sides: tile 3
  EXPECT_FLOAT_EQ(data.verts[8].shade, 0.66f);
  EXPECT_FLOAT_EQ(data.verts[23].light[1], 0.25f);
}

}  // namespace
}  // namespace voxel::mesher
