// Chunk meshing: one loaded column and its eight neighbours in, three triangle lists out
// (opaque cubes; see-through cubes and shaped blocks; water). Vertices carry atlas uv, a
// baked brightness (face shade x occlusion x variation) and smoothed sky/block light.
// Reads the world only; runs on whichever thread owns the world.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "voxel/block.hpp"

namespace voxel::world {
struct World;
}

namespace voxel::mesher {

// The vertex of every mesh drawn with the voxel pipelines (world, models, particles);
// handed to the GPU unchanged with a stride of 32 bytes.
struct ChunkVertex {
  float pos[3];    // world units, block corners on integer coordinates
  float uv[2];     // 0..1 over the whole atlas
  float shade;     // multiplied into the texel colour
  float light[2];  // sky and block light, each level / 15
};
static_assert(sizeof(ChunkVertex) == 32, "the GPU vertex layout is 32 bytes");
static_assert(offsetof(ChunkVertex, pos) == 0 && offsetof(ChunkVertex, uv) == 12 &&
                  offsetof(ChunkVertex, shade) == 20 && offsetof(ChunkVertex, light) == 24,
              "the shaders read the vertex fields at fixed offsets");

using Vec3 = std::array<float, 3>;
using Vec2 = std::array<float, 2>;

// One triangle list; every face is a quad of 4 vertices and 6 indices.
struct MeshData {
  std::vector<ChunkVertex> verts;
  std::vector<uint32_t> indices;

  // Appends four vertices, then b, b+1, b+2, b, b+2, b+3 (or, flipped, the other
  // diagonal b+1, b+2, b+3, b+1, b+3, b); both keep the winding of the corner order.
  void quad_v(const std::array<Vec3, 4>& positions, const std::array<Vec2, 4>& uvs,
              const std::array<float, 4>& shades, const std::array<Vec2, 4>& lights, bool flip);
  // The same rule for four ready-made vertices.
  void quad(const ChunkVertex (&corners)[4], bool flip);
};

struct ChunkMesh {
  MeshData opaque;  // faces of opaque cubes
  MeshData cutout;  // see-through cubes (leaves, glass) and every shaped block
  MeshData water;   // surfaces of the four water ids
};

// One cube face: outward normal, unit-cube corners counter-clockwise from outside
// (corner k takes texture corner k), and its fixed shade.
struct Face {
  int normal[3];
  float corners[4][3];
  float shade;
};

// In emission order: +Y, -Y, +Z, -Z, +X, -X.
inline constexpr std::array<Face, 6> FACES = {{
    {{0, 1, 0}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}, 1.0f},
    {{0, -1, 0}, {{0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}}, 0.35f},
    {{0, 0, 1}, {{0, 1, 1}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}}, 0.66f},
    {{0, 0, -1}, {{1, 1, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}}, 0.66f},
    {{1, 0, 0}, {{1, 1, 1}, {1, 0, 1}, {1, 0, 0}, {1, 1, 0}}, 0.47f},
    {{-1, 0, 0}, {{0, 1, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}}, 0.47f},
}};

// Occlusion factor by a corner's count of open cells, 0..3.
inline constexpr std::array<float, 4> AO_LEVELS = {0.13f, 0.32f, 0.60f, 1.0f};
// Surface height of flowing water by id - 67; a source stands at SOURCE_TOP.
inline constexpr std::array<float, 3> WATER_TOPS = {0.3f, 0.5f, 0.7f};
inline constexpr float SOURCE_TOP = 0.875f;

// The upper box (x and z ranges; y is always 0.5..1) of stair ids 72..79, by id - 72.
struct StairStep {
  float x0, x1, z0, z1;
};
inline constexpr std::array<StairStep, 8> STAIR_STEPS = {{
    {0.5f, 1, 0, 1}, {0, 0.5f, 0, 1}, {0, 1, 0.5f, 1}, {0, 1, 0, 0.5f},
    {0.5f, 1, 0, 1}, {0, 0.5f, 0, 1}, {0, 1, 0.5f, 1}, {0, 1, 0, 0.5f},
}};

// Position hashes for texture turns, shade variation and grass tufts; wrap-around u32.
constexpr uint32_t cell_hash(int32_t x, int32_t y, int32_t z) {
  return (static_cast<uint32_t>(x) * 0x9E3779B1u) ^ (static_cast<uint32_t>(z) * 0xC2B2AE3Du) ^
         (static_cast<uint32_t>(y) * 0x85EBCA77u);
}
constexpr uint32_t finish_hash(uint32_t u) { return ((u >> 15) ^ u) * 0x2545F491u; }

// The centre column and the facing cells of its eight neighbours, copied once per
// meshing call into one padded grid, so every later read is a plain array index. Cells are
// addressed in centre-local coordinates, x and z in -1..16: below the world reads bedrock
// and dark, above it air and open sky, an unloaded column stone and dark. `ids` keeps the
// stored bytes; `block` and the mesher's 256-entry tables read BLOCK_COUNT and more as air.
// About 200 KiB: keep one per thread rather than on the stack.
struct ChunkNeighbourhood {
  static constexpr int SIDE = 18;                                   // x and z, -1..16
  static constexpr int LAYER = SIDE * SIDE;                         // one y layer
  static constexpr size_t CELLS = static_cast<size_t>(LAYER) * 258;  // y -1..256
  static constexpr size_t ROWS = static_cast<size_t>(SIDE) * 258;    // (y, z) pairs

  // Cells and rows are copied up to one layer above `top`, the highest layer of the
  // centre column holding anything (-1 for an empty column); nothing reads higher.
  std::array<uint8_t, CELLS> ids;
  std::array<uint8_t, CELLS> light;  // sky in the high nibble, block light in the low one
  // Per grid row (y, z), bit x + 1 set where the cell is opaque, or is not air: buried
  // cells are found a whole row at a time.
  std::array<uint32_t, ROWS> opaque_rows;
  std::array<uint32_t, ROWS> filled_rows;
  int top = -1;

  // Looks the nine columns up and copies them in; false when the centre is not loaded.
  bool load(const world::World& world, int32_t cx, int32_t cz);

  static constexpr size_t row(int y, int z) { return static_cast<size_t>((y + 1) * SIDE + (z + 1)); }
  static constexpr size_t index(int x, int y, int z) {
    return static_cast<size_t>(((y + 1) * SIDE + (z + 1)) * SIDE + (x + 1));
  }
  // Block id of a cell, x and z in -1..16, y up to top + 1 or outside the world.
  uint8_t block(int x, int y, int z) const {
    if (y < 0) return block::BEDROCK;
    if (y > 255) return 0;
    const uint8_t id = ids[checked(x, y, z)];
    return block::from_stored(id);
  }
  // Light byte of a cell, x and z in -1..16, y as for `block`.
  uint8_t light_byte(int x, int y, int z) const {
    if (y < 0) return 0;
    if (y > 255) return 0xF0;
    return light[checked(x, y, z)];
  }

 private:
  size_t checked(int x, int y, int z) const;
};

// None when column (cx, cz) is not loaded; otherwise its three lists (possibly empty).
std::optional<ChunkMesh> mesh_chunk(const world::World& world, int32_t cx, int32_t cz);

// --- Shaped blocks (mesher_shapes.cpp)

// Appends all six faces of the box min..max placed at origin, never culled. Tiles pack the
// top (bits 0..7), bottom (8..15) and side tile (16..23); each face shows the upper-left
// part of its tile at the tile's scale.
void emit_box(MeshData& mesh, const Vec3& origin, const Vec3& min, const Vec3& max, uint32_t tiles,
              const Vec2& light);

// One byte per side, 0 or 1: +X, -X, +Z, -Z. A side links to fences, gates and anything
// opaque (an unloaded column reads as stone, so it links).
uint32_t fence_links(const ChunkNeighbourhood& around, int x, int y, int z);

// Appends the geometry of block `id` (shape code 2 or more) at centre-local (x, y, z) to
// `cutout`, lit by the cell's own light.
void mesh_shaped_block(MeshData& cutout, const ChunkNeighbourhood& around, int x, int y, int z,
                       int32_t wx, int32_t wz, uint8_t id);

}  // namespace voxel::mesher
