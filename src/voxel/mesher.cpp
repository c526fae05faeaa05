#include "voxel/mesher.hpp"

#include <algorithm>
#include <cstring>

#include "base/assert.hpp"
#include "base/num.hpp"
#include "voxel/block.hpp"
#include "voxel/chunk.hpp"
#include "voxel/per_thread.hpp"
#include "voxel/world.hpp"

namespace voxel::mesher {

namespace {

// The block table and the tile rules flattened to 256 entries, so every stored byte
// (BLOCK_COUNT and above included) indexes them directly in the inner loop.
struct Tables {
  uint8_t opaque[256];
  uint8_t shape[256];
  uint8_t top[256];
  uint8_t bottom[256];
  uint8_t side[256];
  uint8_t deep_ore[256];  // the ore's tile beside slate, 0 for every other block
  bool turned[256];       // tiles whose picture reads the same turned a quarter
  bool varied[256];       // turned tiles that also vary their shade a little
};

constexpr Tables make_tables() {
  Tables t{};
  for (int id = 0; id < block::BLOCK_COUNT; ++id) {
    const block::BlockInfo& info = block::INFOS[static_cast<size_t>(id)];
    t.opaque[id] = info.opaque;
    t.shape[id] = static_cast<uint8_t>(info.shape);
    t.top[id] = info.tile_top;
    t.bottom[id] = info.tile_bottom;
    t.side[id] = info.tile_side;
  }
  for (size_t i = 0; i < block::DEEP_ORES.size(); ++i) {
    t.deep_ore[block::DEEP_ORES[i]] = static_cast<uint8_t>(block::TILE_DEEP_ORE_FIRST + i);
  }
  constexpr uint8_t turned[] = {0,   2,   3,   4,   5,   6,   9,   12,  13,  14,  15,
                                16,  106, 107, 118, 119, 120, 121, 122, 123, 124, 132,
                                133, 134, 135, 146, 147, 148, 149, 150, 151, 152, 153};
  for (uint8_t tile : turned) t.turned[tile] = t.varied[tile] = true;
  // Stone, its variants, ores and deep ores turn but keep their exact shade.
  constexpr uint8_t steady[] = {3,   12,  13,  14,  15,  121, 122, 123, 124, 132, 133,
                                134, 135, 146, 147, 148, 149, 150, 151, 152, 153};
  for (uint8_t tile : steady) t.varied[tile] = false;
  return t;
}

constexpr Tables TABLES = make_tables();

constexpr int kStepX = 1;
constexpr int kStepZ = ChunkNeighbourhood::SIDE;
constexpr int kStepY = ChunkNeighbourhood::LAYER;

constexpr int step_of(const int (&d)[3]) { return d[0] * kStepX + d[1] * kStepY + d[2] * kStepZ; }

// Grid offsets, relative to a cell, of what a face of that cell looks at: the cell in
// front of it and, per corner, the two side cells and the diagonal cell that occlude it.
struct FaceReach {
  int front;
  int side1[4], side2[4], diag[4];
};

// The two axes along which each face is flat, in x, y, z order.
constexpr int kTangents[6][2] = {{0, 2}, {0, 2}, {0, 1}, {0, 1}, {1, 2}, {1, 2}};

constexpr std::array<FaceReach, 6> make_reach() {
  std::array<FaceReach, 6> reach{};
  for (int f = 0; f < 6; ++f) {
    const Face& face = FACES[static_cast<size_t>(f)];
    reach[static_cast<size_t>(f)].front = step_of(face.normal);
    for (int k = 0; k < 4; ++k) {
      int a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
      a[kTangents[f][0]] = face.corners[k][kTangents[f][0]] > 0.5f ? 1 : -1;
      b[kTangents[f][1]] = face.corners[k][kTangents[f][1]] > 0.5f ? 1 : -1;
      const int front = step_of(face.normal);
      reach[static_cast<size_t>(f)].side1[k] = front + step_of(a);
      reach[static_cast<size_t>(f)].side2[k] = front + step_of(b);
      reach[static_cast<size_t>(f)].diag[k] = front + step_of(a) + step_of(b);
    }
  }
  return reach;
}

constexpr std::array<FaceReach, 6> REACH = make_reach();

// Light levels 0..15 as fractions of full light.
constexpr std::array<float, 16> make_levels() {
  std::array<float, 16> levels{};
  for (int i = 0; i < 16; ++i) levels[static_cast<size_t>(i)] = static_cast<float>(i) / 15.0f;
  return levels;
}
constexpr std::array<float, 16> LEVELS = make_levels();

// Tile t's whole picture in corner order: (uL, vT), (uL, vB), (uR, vB), (uR, vT).
void whole_tile(uint8_t tile, float (&uv)[4][2]) {
  float u_left = static_cast<float>(tile & 15) / 16.0f;
  float v_top = static_cast<float>(tile >> 4) / 16.0f;
  float u_right = static_cast<float>((tile & 15) + 1) / 16.0f;
  float v_bottom = static_cast<float>((tile >> 4) + 1) / 16.0f;
  uv[0][0] = u_left, uv[0][1] = v_top;
  uv[1][0] = u_left, uv[1][1] = v_bottom;
  uv[2][0] = u_right, uv[2][1] = v_bottom;
  uv[3][0] = u_right, uv[3][1] = v_top;
}

// Slate among the six touching cells; the padding above and below the world and stone
// read for unloaded columns never count.
bool touches_slate(const uint8_t* ids, size_t p) {
  constexpr uint8_t kSlate = 48;
  return ids[p + kStepX] == kSlate || ids[p - kStepX] == kSlate || ids[p + kStepY] == kSlate ||
         ids[p - kStepY] == kSlate || ids[p + kStepZ] == kSlate || ids[p - kStepZ] == kSlate;
}

void cube_faces(ChunkMesh& mesh, const ChunkNeighbourhood& around, size_t p, int y, int32_t wx,
                int32_t wz, uint8_t id) {
  const Tables& t = TABLES;
  const uint8_t* ids = around.ids.data();
  const uint8_t* light = around.light.data();
  bool slate_known = false;
  bool beside_slate = false;
  MeshData& out = t.opaque[id] ? mesh.opaque : mesh.cutout;
  for (int f = 0; f < 6; ++f) {
    const Face& face = FACES[static_cast<size_t>(f)];
    const FaceReach& reach = REACH[static_cast<size_t>(f)];
    const size_t front = p + static_cast<size_t>(reach.front);
    uint8_t neighbour = ids[front];
    // Equal blocks never show the face between them (leaves beside leaves, glass beside glass).
    if (neighbour == id || t.opaque[neighbour]) continue;

    uint8_t tile = f == 0 ? t.top[id] : (f == 1 ? t.bottom[id] : t.side[id]);
    if (t.deep_ore[id] != 0) {
      if (!slate_known) {
        beside_slate = touches_slate(ids, p);
        slate_known = true;
      }
      if (beside_slate) tile = t.deep_ore[id];
    }

    float uv[4][2];
    whole_tile(tile, uv);
    float shade = face.shade;
    if (t.turned[tile]) {
      uint32_t u = finish_hash((static_cast<uint32_t>(f) * 0x27D4EB2Fu) ^ cell_hash(wx, y, wz));
      unsigned turn = u & 3;
      if (turn != 0) {
        float old[4][2];
        for (int k = 0; k < 4; ++k) old[k][0] = uv[k][0], old[k][1] = uv[k][1];
        for (unsigned k = 0; k < 4; ++k) {
          uv[k][0] = old[(k + turn) & 3][0];
          uv[k][1] = old[(k + turn) & 3][1];
        }
      }
      if (t.varied[tile]) {
        shade = shade * (0.95f + 0.08f * static_cast<float>((u >> 2) & 15) / 15.0f);
      }
    }

    const uint8_t face_light = light[front];
    ChunkVertex corners[4];
    int ao[4];
    for (int k = 0; k < 4; ++k) {
      const size_t side1 = p + static_cast<size_t>(reach.side1[k]);
      const size_t side2 = p + static_cast<size_t>(reach.side2[k]);
      const size_t diag = p + static_cast<size_t>(reach.diag[k]);
      const int o1 = t.opaque[ids[side1]];
      const int o2 = t.opaque[ids[side2]];
      const int od = t.opaque[ids[diag]];
      ao[k] = (o1 != 0 && o2 != 0) ? 0 : 3 - (o1 + o2 + od);

      float sky = LEVELS[face_light >> 4];
      float torch = LEVELS[face_light & 15];
      float samples = 1.0f;
      auto add = [&](size_t cell) {
        const uint8_t b = light[cell];
        sky += LEVELS[b >> 4];
        torch += LEVELS[b & 15];
        samples += 1.0f;
      };
      if (o1 == 0) add(side1);
      if (o2 == 0) add(side2);
      if (od == 0 && (o1 == 0 || o2 == 0)) add(diag);

      const float* c = face.corners[k];
      ChunkVertex& v = corners[k];
      v.pos[0] = c[0] + static_cast<float>(wx);
      v.pos[1] = c[1] + static_cast<float>(y);
      v.pos[2] = c[2] + static_cast<float>(wz);
      v.uv[0] = uv[k][0];
      v.uv[1] = uv[k][1];
      v.shade = AO_LEVELS[static_cast<size_t>(ao[k])] * shade;
      v.light[0] = sky / samples;
      v.light[1] = torch / samples;
    }
    // Split along the 1-3 diagonal when corners 0 and 2 are the darker pair.
    out.quad(corners, ao[0] + ao[2] < ao[1] + ao[3]);
  }
}

bool is_water(uint8_t id) { return id == block::WATER || (id >= block::WATER_1 && id <= block::WATER_3); }

float water_top(uint8_t id) {
  return id == block::WATER ? SOURCE_TOP : WATER_TOPS[static_cast<size_t>(id - block::WATER_1)];
}

void water_faces(MeshData& out, const ChunkNeighbourhood& around, size_t p, int y, int32_t wx,
                 int32_t wz, uint8_t id) {
  const Tables& t = TABLES;
  const uint8_t* ids = around.ids.data();
  // A cell with water above it is filled to the brim; above the top layer lies the air
  // padding, so a top-layer cell is never covered.
  const float height = is_water(ids[p + kStepY]) ? 1.0f : water_top(id);
  float uv[4][2];
  whole_tile(block::TILE_WATER, uv);
  for (int f = 0; f < 6; ++f) {
    const Face& face = FACES[static_cast<size_t>(f)];
    const size_t front = p + static_cast<size_t>(REACH[static_cast<size_t>(f)].front);
    const uint8_t neighbour = ids[front];
    if (t.opaque[neighbour]) continue;
    float base = 0.0f;
    if (is_water(neighbour)) {
      if (f <= 1) continue;
      if (is_water(ids[front + kStepY])) continue;
      base = water_top(neighbour);
      if (!(base < height)) continue;
    }
    const uint8_t light = around.light[front];
    const float sky = LEVELS[light >> 4];
    const float torch = LEVELS[light & 15];
    ChunkVertex corners[4];
    for (int k = 0; k < 4; ++k) {
      const float* c = face.corners[k];
      ChunkVertex& v = corners[k];
      v.pos[0] = static_cast<float>(wx) + c[0];
      v.pos[1] = static_cast<float>(y) + base + c[1] * (height - base);
      v.pos[2] = static_cast<float>(wz) + c[2];
      v.uv[0] = uv[k][0];
      v.uv[1] = uv[k][1];
      v.shade = face.shade;
      v.light[0] = sky;
      v.light[1] = torch;
    }
    out.quad(corners, false);
  }
}

}  // namespace

void MeshData::quad(const ChunkVertex (&corners)[4], bool flip) {
  uint32_t b = static_cast<uint32_t>(verts.size());
  verts.insert(verts.end(), corners, corners + 4);
  if (flip) {
    indices.insert(indices.end(), {b + 1, b + 2, b + 3, b + 1, b + 3, b});
  } else {
    indices.insert(indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
  }
}

void MeshData::quad_v(const std::array<Vec3, 4>& positions, const std::array<Vec2, 4>& uvs,
                      const std::array<float, 4>& shades, const std::array<Vec2, 4>& lights,
                      bool flip) {
  ChunkVertex corners[4];
  for (size_t k = 0; k < 4; ++k) {
    corners[k] = ChunkVertex{{positions[k][0], positions[k][1], positions[k][2]},
                             {uvs[k][0], uvs[k][1]},
                             shades[k],
                             {lights[k][0], lights[k][1]}};
  }
  quad(corners, flip);
}

size_t ChunkNeighbourhood::checked(int x, int y, int z) const {
  QV_ASSERT(x >= -1 && x <= 16 && z >= -1 && z <= 16 && y >= 0 && y <= 255 &&
            "neighbourhood reads reach one cell past the column at most");
  QV_ASSERT(y <= top + 1 && "cells above the layer over the top block are not copied");
  return index(x, y, z);
}

bool ChunkNeighbourhood::load(const world::World& world, int32_t cx, int32_t cz) {
  const chunk::Chunk* columns[9];
  for (int dz = -1; dz <= 1; ++dz) {
    for (int dx = -1; dx <= 1; ++dx) {
      columns[(dz + 1) * 3 + (dx + 1)] =
          world.find(chunk::ChunkPos{base::num::wrap_add(cx, dx), base::num::wrap_add(cz, dz)});
    }
  }
  if (columns[4] == nullptr) return false;

  // The highest layer of the centre column holding anything; nothing above it is drawn.
  top = -1;
  for (int y = 255; y >= 0 && top < 0; --y) {
    const uint8_t* layer = columns[4]->blocks.get() + chunk::cell_index(0, y, 0);
    uint64_t any = 0;
    for (int i = 0; i < 256; i += 8) {
      uint64_t word;
      std::memcpy(&word, layer + i, 8);
      any |= word;
    }
    if (any != 0) top = y;
  }

  // The layers below and above the world.
  const Tables& t = TABLES;
  std::fill_n(ids.begin(), LAYER, uint8_t{15});
  std::fill_n(light.begin(), LAYER, uint8_t{0});
  std::fill_n(ids.begin() + static_cast<ptrdiff_t>(index(-1, 256, -1)), LAYER, uint8_t{0});
  std::fill_n(light.begin() + static_cast<ptrdiff_t>(index(-1, 256, -1)), LAYER, uint8_t{0xF0});
  constexpr uint32_t kWholeRow = (1u << SIDE) - 1;
  for (int z = -1; z <= 16; ++z) {
    opaque_rows[row(-1, z)] = filled_rows[row(-1, z)] = kWholeRow;
    opaque_rows[row(256, z)] = filled_rows[row(256, z)] = 0;
  }

  // One grid row (fixed y and z) takes the facing cell of the west column, the 16 cells
  // of the middle one and the facing cell of the east column. Nothing above the layer over
  // the centre's top block is ever looked at, so nothing above it is copied.
  const int copied_top = std::min(top + 1, 255);
  for (int y = 0; y <= copied_top; ++y) {
    for (int z = -1; z <= 16; ++z) {
      const int band = z < 0 ? 0 : (z > 15 ? 2 : 1);
      const size_t source_row = chunk::cell_index(0, y, z & 15);
      uint8_t* row_ids = ids.data() + index(-1, y, z);
      uint8_t* row_light = light.data() + index(-1, y, z);
      const chunk::Chunk* west = columns[band * 3 + 0];
      const chunk::Chunk* middle = columns[band * 3 + 1];
      const chunk::Chunk* east = columns[band * 3 + 2];
      row_ids[0] = west ? west->blocks[source_row + 15] : 3;
      row_light[0] = west ? west->light[source_row + 15] : 0;
      if (middle) {
        std::memcpy(row_ids + 1, middle->blocks.get() + source_row, 16);
        std::memcpy(row_light + 1, middle->light.get() + source_row, 16);
      } else {
        std::memset(row_ids + 1, 3, 16);
        std::memset(row_light + 1, 0, 16);
      }
      row_ids[17] = east ? east->blocks[source_row] : 3;
      row_light[17] = east ? east->light[source_row] : 0;
      uint32_t opaque = 0, filled = 0;
      for (int i = 0; i < SIDE; ++i) {
        opaque |= static_cast<uint32_t>(t.opaque[row_ids[i]]) << i;
        filled |= static_cast<uint32_t>(row_ids[i] != 0) << i;
      }
      opaque_rows[row(y, z)] = opaque;
      filled_rows[row(y, z)] = filled;
    }
  }
  return true;
}

namespace {

struct MeshScratch {
  MeshScratch() {
    // Room for the busiest columns from the start; only the pages used are ever touched.
    lists.opaque.verts.reserve(1 << 17);
    lists.opaque.indices.reserve(3 << 16);
    lists.cutout.verts.reserve(1 << 16);
    lists.cutout.indices.reserve(3 << 15);
    lists.water.verts.reserve(1 << 15);
    lists.water.indices.reserve(3 << 14);
  }
  ChunkNeighbourhood around{};
  ChunkMesh lists;
};

}  // namespace

std::optional<ChunkMesh> mesh_chunk(const world::World& world, int32_t cx, int32_t cz) {
  // Per-thread working state, kept between calls: the copied neighbourhood and the lists
  // faces are appended to. The lists are copied out at their exact size, so a column
  // costs no chain of reallocations and its mesh holds no spare capacity until upload.
  static const per_thread::PerThread<MeshScratch> scratch;
  MeshScratch& mine = scratch.get();
  ChunkNeighbourhood& around = mine.around;
  if (!around.load(world, cx, cz)) return std::nullopt;
  const Tables& t = TABLES;
  const uint8_t* ids = around.ids.data();
  ChunkMesh& mesh = mine.lists;
  for (MeshData* list : {&mesh.opaque, &mesh.cutout, &mesh.water}) {
    list->verts.clear();
    list->indices.clear();
  }
  // Block coordinates wrap like the column keys do; only positions and hashes use them.
  const int32_t base_x = base::num::wrap_mul(cx, 16);
  const int32_t base_z = base::num::wrap_mul(cz, 16);
  const uint32_t* opaque_rows = around.opaque_rows.data();
  for (int y = 0; y <= around.top; ++y) {
    for (int z = 0; z < 16; ++z) {
      const size_t r = ChunkNeighbourhood::row(y, z);
      const uint32_t own = opaque_rows[r];
      // A cube with opaque cells on all six sides shows nothing; most cells are buried so.
      const uint32_t buried = (own >> 1) & (own << 1) & opaque_rows[r + ChunkNeighbourhood::SIDE] &
                              opaque_rows[r - ChunkNeighbourhood::SIDE] & opaque_rows[r + 1] &
                              opaque_rows[r - 1];
      uint32_t visit = around.filled_rows[r] & ~(own & buried) & 0x1FFFEu;
      const size_t row_start = ChunkNeighbourhood::index(0, y, z);
      while (visit != 0) {
        const int x = __builtin_ctz(visit) - 1;
        visit &= visit - 1;
        const size_t p = row_start + static_cast<size_t>(x);
        const uint8_t id = ids[p];
        const uint8_t shape = t.shape[id];
        const int32_t wx = base::num::wrap_add(base_x, x);
        const int32_t wz = base::num::wrap_add(base_z, z);
        if (shape == static_cast<uint8_t>(block::BlockShape::Cube)) {
          if (is_water(id)) {
            water_faces(mesh.water, around, p, y, wx, wz, id);
          } else {
            cube_faces(mesh, around, p, y, wx, wz, id);
          }
        } else if (shape > static_cast<uint8_t>(block::BlockShape::Cube)) {
          mesh_shaped_block(mesh.cutout, around, x, y, z, wx, wz, id);
        }
      }
    }
  }
  ChunkMesh result;
  auto copy_out = [](const MeshData& from, MeshData& to) {
    to.verts.assign(from.verts.begin(), from.verts.end());
    to.indices.assign(from.indices.begin(), from.indices.end());
  };
  copy_out(mesh.opaque, result.opaque);
  copy_out(mesh.cutout, result.cutout);
  copy_out(mesh.water, result.water);
  return result;
}

}  // namespace voxel::mesher
