// The model mesh: every creature, player, item, sun, moon, cloud, crack and ping is a few
// textured boxes rebuilt on the CPU each frame into an EntityMeshBuilder, in the world's
// 32-byte vertex format so the voxel shader lights them like blocks. An EntityRenderer
// copies a builder into GPU buffers that only grow. Event-loop thread only.
//
// Every producer appends whole quads (4 vertices, then b, b+1, b+2, b, b+2, b+3), so the
// GPU index buffer is a fixed pattern made once per capacity and the index list only
// supplies the count. Model boxes run clockwise seen from outside.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "assets/atlas.hpp"
#include "gfx/gpu.hpp"
#include "voxel/mesher.hpp"

namespace gfx::entity_render {

using Vec3 = std::array<float, 3>;
using voxel::mesher::ChunkVertex;

// The (sky, block) light of an entity, each a cell level / 15 in 0..1, copied unchanged
// into every vertex a model operation writes.
struct LightPair {
  float sky = 0.0f;
  float block = 0.0f;
};

// A model transform as its four columns: a local point (x, y, z) lands on
// origin + x X + y Y + z Z. The axes need not be unit length or orthogonal (scaled tools,
// the mirrored moon). The operations below return the changed frame and compose in the
// order they are written.
struct Frame {
  Vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1}, origin{0, 0, 0};

  static Frame at(Vec3 origin) { return Frame{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, origin}; }
  Vec3 apply(float lx, float ly, float lz) const;
  Frame moved(float lx, float ly, float lz) const;  // origin += lx X + ly Y + lz Z
  Frame turned_x(float a) const;  // Y -> cos a Y + sin a Z, Z -> cos a Z - sin a Y
  Frame turned_y(float a) const;  // X -> cos a X - sin a Z, Z -> cos a Z + sin a X
  Frame turned_z(float a) const;  // X -> cos a X + sin a Y, Y -> cos a Y - sin a X
  Frame scaled(float s) const;    // every axis times s, the origin kept
};

// Face order of boxes and of the face-tile word: +X, -X, +Y, -Y, +Z, -Z.
enum Face : int { POS_X = 0, NEG_X = 1, POS_Y = 2, NEG_Y = 3, POS_Z = 4, NEG_Z = 5 };

// Six atlas tiles, one byte each, low byte first in the face order; the two high bytes
// are ignored.
constexpr uint64_t face_tiles(assets::TileId px, assets::TileId nx, assets::TileId py, assets::TileId ny,
                              assets::TileId pz, assets::TileId nz) {
  return uint64_t{px} | uint64_t{nx} << 8 | uint64_t{py} << 16 | uint64_t{ny} << 24 | uint64_t{pz} << 32 |
         uint64_t{nz} << 40;
}
constexpr uint64_t all_faces(assets::TileId t) { return face_tiles(t, t, t, t, t, t); }
constexpr assets::TileId face_tile(uint64_t tiles, int face) {
  return static_cast<assets::TileId>(tiles >> (8 * face));
}

// The atlas rectangle of a whole tile: u_min, v_min, u_max, v_max.
std::array<float, 4> tile_uv(assets::TileId tile);

// How an item is drawn in 3-D: kind, then three bytes whose meaning depends on it.
struct ItemModel {
  uint8_t kind = 0;
  uint8_t byte1 = 0;
  uint8_t byte2 = 0;
  uint8_t byte3 = 0;
};
constexpr uint8_t ITEM_BLOCK = 0;   // top, bottom and side tiles
constexpr uint8_t ITEM_TOOL = 1;    // material 0..7, tool kind 0..4
constexpr uint8_t ITEM_FLAT = 2;    // the icon tile, extruded
constexpr uint8_t ITEM_SINGLE = 3;  // one tile on every face: the empty hand in the skin tile

struct EntityMeshBuilder {
  std::vector<ChunkVertex> verts;
  std::vector<uint32_t> indices;

  // Empties both lists and keeps their allocations.
  void clear();
  // One quad: the four vertices in order, then the fixed index pattern.
  void push_quad(const ChunkVertex& a, const ChunkVertex& b, const ChunkVertex& c, const ChunkVertex& d);
  // A box standing on the frame's origin, centred in x and z: local x and z from -size/2
  // to size/2, y from 0 to size.y. 6 quads in the face order with their fixed shades.
  void push_box(const Frame& frame, Vec3 size, uint64_t tiles, LightPair light);
  // The same box with a shade of the caller's per face (the clouds).
  void push_box_shaded(const Frame& frame, Vec3 size, uint64_t tiles, LightPair light,
                       const std::array<float, 6>& shades);
};

// The fixed shades of box faces in the face order.
inline constexpr std::array<float, 6> BOX_SHADES = {0.8f, 0.8f, 1.0f, 0.55f, 0.95f, 0.65f};

// An optional (vertex buffer, index buffer, index count) of a mesh in the chunk vertex
// format, drawn with gfx::chunk_render::ChunkRenderer::draw_extra.
struct MeshBuffers {
  gpu::Buffer vertex_buffer;
  gpu::Buffer index_buffer;
  uint32_t index_count = 0;
};

// The buffer capacity, in vertices, for a frame of n vertices: current when it holds
// them, otherwise the larger of 256 and the next power of two at or above n.
uint64_t grown_capacity(uint64_t current, uint64_t n);
// The quad index pattern for capacity / 4 quads: 4q, 4q+1, 4q+2, 4q, 4q+2, 4q+3.
std::vector<uint32_t> quad_index_pattern(uint64_t capacity);

struct EntityRenderer {
  std::optional<gpu::Buffer> vertex_buffer;  // "entity vb", capacity x 32 bytes
  std::optional<gpu::Buffer> index_buffer;   // "entity ib", the pattern for capacity / 4 quads
  uint64_t capacity = 0;

  // Copies the builder's vertices into the buffers, growing them first when needed, and
  // returns them with the builder's index count; nothing for an empty builder, which
  // leaves the buffers as they are. The handles are valid until the next upload.
  std::optional<MeshBuffers> upload(const gpu::Device& device, const gpu::Queue& queue,
                                    const EntityMeshBuilder& builder);
};

}  // namespace gfx::entity_render
