// Shaped blocks of the mesher: crossed picture quads (plants, torch), the cloth of a flag
// and small boxes for everything else. No occlusion, no variation: each block is lit by
// its own cell. All of it goes to the cutout list, drawn two-sided with alpha testing.
#include "base/assert.hpp"
#include "voxel/block.hpp"
#include "voxel/mesher.hpp"

namespace voxel::mesher {

namespace {

// Copies the tile into the top, bottom and side bytes that emit_box unpacks: 137 (0x89) becomes
// 0x898989. The tile must stay below 256, or its high bits spill into the next byte.
constexpr uint32_t all_faces(uint32_t tile) { return tile * 0x10101u; }

// Packs in the byte order emit_box expects: top lowest, then bottom, then side.
uint32_t block_tiles(uint8_t id) {
  const block::BlockInfo& info = block::INFOS[id];
  return static_cast<uint32_t>(info.tile_top) | (static_cast<uint32_t>(info.tile_bottom) << 8) |
         (static_cast<uint32_t>(info.tile_side) << 16);
}

bool is_opaque(uint8_t id) { return block::INFOS[id].opaque != 0; }

// The low four bits of a tile give its atlas column, the rest its row. Tile 137 is column 9, row
// 8, so u runs 0.5625..0.625 and v 0.5..0.5625. Corners go upper left, lower left, lower right,
// upper right, and callers must list their positions in the same order or the picture turns.
void whole_tile(uint32_t tile, std::array<Vec2, 4>& uvs) {
  float u_left = static_cast<float>(tile & 15) / 16.0f;
  float v_top = static_cast<float>(tile >> 4) / 16.0f;
  float u_right = static_cast<float>((tile & 15) + 1) / 16.0f;
  float v_bottom = static_cast<float>((tile >> 4) + 1) / 16.0f;
  uvs = {Vec2{u_left, v_top}, Vec2{u_left, v_bottom}, Vec2{u_right, v_bottom}, Vec2{u_right, v_top}};
}

// Full shade and one light value on all four corners, unlike emit_box, which darkens each face by
// its direction.
void picture_quad(MeshData& out, const std::array<Vec3, 4>& positions,
                  const std::array<Vec2, 4>& uvs, const Vec2& light) {
  ChunkVertex corners[4];
  for (size_t k = 0; k < 4; ++k) {
    corners[k] = ChunkVertex{{positions[k][0], positions[k][1], positions[k][2]},
                             {uvs[k][0], uvs[k][1]},
                             1.0f,
                             {light[0], light[1]}};
  }
  out.quad(corners, false);
}

// Two upright quads along the diagonals of the cell, both showing the whole tile. Takes world
// coordinates, so a tuft's look depends on its place in the world and not on its place within a
// column.
void cross(MeshData& out, int32_t wx, int y, int32_t wz, uint8_t id, const Vec2& light) {
  uint32_t tile = block::INFOS[id].tile_top;
  float height = 1.0f;
  float ox = 0.0f, oz = 0.0f;
  if (id == block::GRASS_TUFT) {
    // Grass tufts differ in picture, height and offset, fixed by their position.
    uint32_t u = finish_hash(cell_hash(wx, y, wz));
    // Separate bits of one hash drive each choice: bit 0 the picture, bits 2..4 the height, bits
    // 5..7 and 8..10 the offsets. Heights run from 0.55 to 0.55 + 7 * 0.06 = 0.97, and the whole
    // picture is squeezed into them.
    tile = (u & 1) == 0 ? block::TILE_TUFT_SHORT : block::TILE_TUFT_TALL;
    height = 0.55f + 0.06f * static_cast<float>((u >> 2) & 7);
    // Maps 0..7 onto -0.14..0.14. With the 0.15 margin below, a tuft spans at least 0.01 and at
    // most 0.99 of its cell, so it does not reach into a neighbour.
    ox = static_cast<float>((u >> 5) & 7) / 7.0f * 0.28f - 0.14f;
    oz = static_cast<float>((u >> 8) & 7) / 7.0f * 0.28f - 0.14f;
  }
  const float fy = static_cast<float>(y);
  const float x0 = static_cast<float>(wx) + ox + 0.15f, x1 = static_cast<float>(wx) + ox + 0.85f;
  const float z0 = static_cast<float>(wz) + oz + 0.15f, z1 = static_cast<float>(wz) + oz + 0.85f;
  std::array<Vec2, 4> uvs;
  whole_tile(tile, uvs);
  picture_quad(out, {Vec3{x0, fy + height, z0}, Vec3{x0, fy, z0}, Vec3{x1, fy, z1}, Vec3{x1, fy + height, z1}},
               uvs, light);
  picture_quad(out, {Vec3{x0, fy + height, z1}, Vec3{x0, fy, z1}, Vec3{x1, fy, z0}, Vec3{x1, fy + height, z0}},
               uvs, light);
}

// A centre post, plus two rails toward each linked side. Rails run from the face of the post to
// the cell border, where they meet those of a neighbouring fence.
void fence(MeshData& out, const ChunkNeighbourhood& around, int x, int y, int z, const Vec3& origin,
           uint8_t id, const Vec2& light) {
  const uint32_t tiles = block_tiles(id);
  const uint32_t links = fence_links(around, x, y, z);
  emit_box(out, origin, {0.375f, 0, 0.375f}, {0.625f, 1, 0.625f}, tiles, light);
  struct Rails {
    Vec3 low_min, low_max, high_min, high_max;
  };
  // Indexed by the side bytes of fence_links, so the rows must stay in the order +X, -X, +Z, -Z.
  static constexpr Rails kRails[4] = {
      {{0.625f, 0.36f, 0.4375f}, {1, 0.54f, 0.5625f}, {0.625f, 0.72f, 0.4375f}, {1, 0.9f, 0.5625f}},
      {{0, 0.36f, 0.4375f}, {0.375f, 0.54f, 0.5625f}, {0, 0.72f, 0.4375f}, {0.375f, 0.9f, 0.5625f}},
      {{0.4375f, 0.36f, 0.625f}, {0.5625f, 0.54f, 1}, {0.4375f, 0.72f, 0.625f}, {0.5625f, 0.9f, 1}},
      {{0.4375f, 0.36f, 0}, {0.5625f, 0.54f, 0.375f}, {0.4375f, 0.72f, 0}, {0.5625f, 0.9f, 0.375f}},
  };
  // Links of 0x00010001, for example, have bytes 0 and 2 set and give rails toward +X and +Z.
  for (unsigned side = 0; side < 4; ++side) {
    if (((links >> (8 * side)) & 0xFF) == 0) continue;
    emit_box(out, origin, kRails[side].low_min, kRails[side].low_max, tiles, light);
    emit_box(out, origin, kRails[side].high_min, kRails[side].high_max, tiles, light);
  }
}

// Two end posts with three bars between them when closed. When open, each post instead carries
// three short bars turned out at a right angle, which leaves the middle free.
void gate(MeshData& out, const ChunkNeighbourhood& around, int x, int y, int z, const Vec3& origin,
          uint8_t id, const Vec2& light) {
  const uint32_t tiles = block_tiles(id);
  const uint32_t links = fence_links(around, x, y, z);
  // The low half of the links holds both X sides, the high half both Z sides. The gate spans Z
  // only when linked there and not along X; with links on both axes or none it spans X.
  const bool links_x = (links & 0xFFFFu) != 0;
  const bool links_z = (links & 0xFFFF0000u) != 0;
  const bool along_z = links_z && !links_x;
  const bool open = id == block::GATE_OPEN;
  constexpr float kBars[3][2] = {{0.25f, 0.4f}, {0.55f, 0.7f}, {0.85f, 1.0f}};
  if (!along_z) {
    emit_box(out, origin, {0, 0.25f, 0.4375f}, {0.125f, 1, 0.5625f}, tiles, light);
    emit_box(out, origin, {0.875f, 0.25f, 0.4375f}, {1, 1, 0.5625f}, tiles, light);
    for (const auto& bar : kBars) {
      if (!open) {
        emit_box(out, origin, {0.125f, bar[0], 0.4375f}, {0.875f, bar[1], 0.5625f}, tiles, light);
      } else {
        // Open leaves swing toward +Z here and toward +X for a gate spanning Z, whatever its
        // surroundings.
        emit_box(out, origin, {0, bar[0], 0.5625f}, {0.125f, bar[1], 1}, tiles, light);
        emit_box(out, origin, {0.875f, bar[0], 0.5625f}, {1, bar[1], 1}, tiles, light);
      }
    }
    return;
  }
  emit_box(out, origin, {0.4375f, 0.25f, 0}, {0.5625f, 1, 0.125f}, tiles, light);
  emit_box(out, origin, {0.4375f, 0.25f, 0.875f}, {0.5625f, 1, 1}, tiles, light);
  for (const auto& bar : kBars) {
    if (!open) {
      emit_box(out, origin, {0.4375f, bar[0], 0.125f}, {0.5625f, bar[1], 0.875f}, tiles, light);
    } else {
      emit_box(out, origin, {0.5625f, bar[0], 0}, {1, bar[1], 0.125f}, tiles, light);
      emit_box(out, origin, {0.5625f, bar[0], 0.875f}, {1, bar[1], 1}, tiles, light);
    }
  }
}

void flag(MeshData& out, int32_t wx, int y, int32_t wz, const Vec3& origin, uint8_t id,
          const Vec2& light) {
  emit_box(out, origin, {0.4375f, 0, 0.4375f}, {0.5625f, 1, 0.5625f}, all_faces(7), light);
  // The cloth sticks out beyond the block toward +X and rises toward its free end.
  const float fx = static_cast<float>(wx), fy = static_cast<float>(y);
  const float cloth_z = static_cast<float>(wz) + 0.5f;
  std::array<Vec2, 4> uvs;
  whole_tile(block::INFOS[id].tile_top, uvs);
  // Both ends of the cloth are 0.4 high (0.55..0.95 at the pole, 0.62..1.02 at the free end), so
  // the picture is sheared and not stretched. The part beyond the cell still takes the light of
  // the flag's own cell.
  picture_quad(out,
               {Vec3{fx + 0.5625f, fy + 0.95f, cloth_z}, Vec3{fx + 0.5625f, fy + 0.55f, cloth_z},
                Vec3{fx + 1.4f, fy + 0.62f, cloth_z}, Vec3{fx + 1.4f, fy + 1.02f, cloth_z}},
               uvs, light);
}

void rail(MeshData& out, const ChunkNeighbourhood& around, int x, int y, int z, const Vec3& origin,
          const Vec2& light) {
  constexpr uint8_t kRail = 52;
  // Only neighbours on the same level count, so a rail one step up or down does not turn this one.
  const bool xlink = around.block(x + 1, y, z) == kRail || around.block(x - 1, y, z) == kRail;
  const bool zlink = around.block(x, y, z + 1) == kRail || around.block(x, y, z - 1) == kRail;
  bool along_x;
  // Exactly one linked axis decides the direction. With both or neither, the hash decides, by
  // whether bits 0 and 15 differ: cell (1, 0, 0) hashes to 0x9E3779B1, with bit 0 set and bit 15
  // clear, so it runs along X.
  if (xlink != zlink) {
    along_x = xlink;
  } else {
    // Local coordinates and no final mix, so the choice repeats from column to column.
    uint32_t v = cell_hash(x, y, z);
    along_x = (((v >> 15) ^ v) & 1) == 1;
  }
  if (along_x) {
    // A flat bed 0.08 high, with two narrow strips standing on it up to 0.14.
    emit_box(out, origin, {0, 0, 0.35f}, {1, 0.08f, 0.65f}, all_faces(10), light);
    emit_box(out, origin, {0, 0.08f, 0.22f}, {1, 0.14f, 0.32f}, all_faces(137), light);
    emit_box(out, origin, {0, 0.08f, 0.68f}, {1, 0.14f, 0.78f}, all_faces(137), light);
  } else {
    emit_box(out, origin, {0.35f, 0, 0}, {0.65f, 0.08f, 1}, all_faces(10), light);
    emit_box(out, origin, {0.22f, 0.08f, 0}, {0.32f, 0.14f, 1}, all_faces(137), light);
    emit_box(out, origin, {0.68f, 0.08f, 0}, {0.78f, 0.14f, 1}, all_faces(137), light);
  }
}

// A plate 0.08 thick against the first opaque neighbour, tried in the order -Z, +Z, -X, +X; with
// none it stands at the -Z side. The order settles which wall is used in a corner.
void ladder(MeshData& out, const ChunkNeighbourhood& around, int x, int y, int z, const Vec3& origin,
            uint8_t id, const Vec2& light) {
  const uint32_t tiles = all_faces(block::INFOS[id].tile_top);
  if (is_opaque(around.block(x, y, z - 1))) {
    emit_box(out, origin, {0, 0, 0}, {1, 1, 0.08f}, tiles, light);
  } else if (is_opaque(around.block(x, y, z + 1))) {
    emit_box(out, origin, {0, 0, 0.92f}, {1, 1, 1}, tiles, light);
  } else if (is_opaque(around.block(x - 1, y, z))) {
    emit_box(out, origin, {0, 0, 0}, {0.08f, 1, 1}, tiles, light);
  } else if (is_opaque(around.block(x + 1, y, z))) {
    emit_box(out, origin, {0.92f, 0, 0}, {1, 1, 1}, tiles, light);
  } else {
    emit_box(out, origin, {0, 0, 0}, {1, 1, 0.08f}, tiles, light);
  }
}

// A pane 0.2 thick through the middle of the cell. It spans X if either X neighbour is obsidian or
// another portal, else Z. Counting portal cells lets the inner cells of a wide portal, which touch
// no obsidian, turn the same way as its edges.
void portal(MeshData& out, const ChunkNeighbourhood& around, int x, int y, int z, const Vec3& origin,
            uint8_t id, const Vec2& light) {
  auto frames = [](uint8_t b) { return b == block::OBSIDIAN || b == block::PORTAL; };
  const uint32_t tiles = all_faces(block::INFOS[id].tile_top);
  if (frames(around.block(x + 1, y, z)) || frames(around.block(x - 1, y, z))) {
    emit_box(out, origin, {0, 0, 0.4f}, {1, 1, 0.6f}, tiles, light);
  } else {
    emit_box(out, origin, {0.4f, 0, 0}, {0.6f, 1, 1}, tiles, light);
  }
}

}  // namespace

void emit_box(MeshData& mesh, const Vec3& origin, const Vec3& min, const Vec3& max, uint32_t tiles,
              const Vec2& light) {
  const Vec3 d = {max[0] - min[0], max[1] - min[1], max[2] - min[2]};
  for (size_t f = 0; f < FACES.size(); ++f) {
    const Face& face = FACES[f];
    const uint32_t tile = f == 0 ? (tiles & 0xFF) : (f == 1 ? ((tiles >> 8) & 0xFF) : ((tiles >> 16) & 0xFF));
    // The face's width and height in blocks, along the axes its corner order runs: x and z for top
    // and bottom, x and y for the Z sides, z and y for the X sides.
    float eu, ev;
    if (f <= 1) {
      eu = d[0], ev = d[2];
    } else if (f <= 3) {
      eu = d[0], ev = d[1];
    } else {
      eu = d[2], ev = d[1];
    }
    const float u_left = static_cast<float>(tile & 15) / 16.0f;
    const float v_top = static_cast<float>(tile >> 4) / 16.0f;
    // One block of extent covers one tile (1/16 of the atlas), so a face 0.3 deep shows 0.3 of its
    // tile unstretched. An extent above 1 would run into the neighbouring tile.
    const float u_right = u_left + eu / 16.0f;
    const float v_bottom = v_top + ev / 16.0f;
    std::array<Vec3, 4> positions;
    for (size_t k = 0; k < 4; ++k) {
      // A corner coordinate of 0 picks min and 1 picks max on that axis.
      for (size_t a = 0; a < 3; ++a) positions[k][a] = origin[a] + min[a] + face.corners[k][a] * d[a];
    }
    mesh.quad_v(positions,
                {Vec2{u_left, v_top}, Vec2{u_left, v_bottom}, Vec2{u_right, v_bottom}, Vec2{u_right, v_top}},
                {face.shade, face.shade, face.shade, face.shade}, {light, light, light, light}, false);
  }
}

// Reads one cell beyond (x, z), so both must lie in 0..15 to stay within the padded grid. An
// opaque block at +X and a gate at -Z give 0x01000001.
uint32_t fence_links(const ChunkNeighbourhood& around, int x, int y, int z) {
  auto links = [&](int nx, int nz) -> uint32_t {
    uint8_t id = around.block(nx, y, nz);
    return (id == block::FENCE || id == block::GATE_CLOSED || id == block::GATE_OPEN || is_opaque(id)) ? 1u : 0u;
  };
  return links(x + 1, z) | (links(x - 1, z) << 8) | (links(x, z + 1) << 16) | (links(x, z - 1) << 24);
}

// x and z address the neighbourhood grid, while wx and wz are the same cell in world units and
// place the vertices; the two pairs must agree.
void mesh_shaped_block(MeshData& cutout, const ChunkNeighbourhood& around, int x, int y, int z,
                       int32_t wx, int32_t wz, uint8_t id) {
  const uint8_t own = around.light_byte(x, y, z);
  // A light byte of 0xF0 becomes sky 1 and block light 0.
  const Vec2 light = {static_cast<float>(own >> 4) / 15.0f, static_cast<float>(own & 15) / 15.0f};
  const Vec3 origin = {static_cast<float>(wx), static_cast<float>(y), static_cast<float>(wz)};
  using S = block::BlockShape;
  switch (block::INFOS[id].shape) {
    case S::Cross:
    case S::Torch:
      cross(cutout, wx, y, wz, id, light);
      break;
    case S::Fence:
      fence(cutout, around, x, y, z, origin, id, light);
      break;
    case S::Bed:
      emit_box(cutout, origin, {0, 0, 0}, {1, 0.5625f, 1}, block_tiles(id), light);
      break;
    case S::Flag:
      flag(cutout, wx, y, wz, origin, id, light);
      break;
    case S::Rail:
      rail(cutout, around, x, y, z, origin, light);
      break;
    case S::Ladder:
      ladder(cutout, around, x, y, z, origin, id, light);
      break;
    case S::FenceGate:
      gate(cutout, around, x, y, z, origin, id, light);
      break;
    case S::Stairs: {  // the lower slab, then the raised half
      const uint32_t tiles = block_tiles(id);
      emit_box(cutout, origin, {0, 0, 0}, {1, 0.5f, 1}, tiles, light);
      QV_ASSERT(id >= block::PLANK_STAIRS && id < block::STONE_STAIRS + 4 && "stairs are ids 72..79");
      // Id 74 picks entry 2, whose raised half covers z 0.5..1. The assertion above keeps the
      // index within the eight entries.
      const StairStep& step = STAIR_STEPS[static_cast<size_t>(id - block::PLANK_STAIRS)];
      emit_box(cutout, origin, {step.x0, 0.5f, step.z0}, {step.x1, 1, step.z1}, tiles, light);
      break;
    }
    case S::Portal:
      portal(cutout, around, x, y, z, origin, id, light);
      break;
    case S::EndPortal:
      emit_box(cutout, origin, {0, 0, 0}, {1, 0.12f, 1}, block_tiles(id), light);
      break;
    // Nothing to append: cubes are not shaped blocks.
    case S::Empty:
    case S::Cube:
      break;
  }
}

}  // namespace voxel::mesher
