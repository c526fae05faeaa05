#include "voxel/mesher.hpp"

#include "voxel/block.hpp"
#include "voxel/chunk.hpp"
#include "voxel/num.hpp"
#include "voxel/world.hpp"

namespace voxel::mesher {

namespace {

// The block table and the tile rules flattened to 256 entries, so every stored byte
// (83 and above included) indexes them directly in the inner loop.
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
  for (int id = 0; id < 83; ++id) {
    const block::BlockInfo& info = block::INFOS[static_cast<size_t>(id)];
    t.opaque[id] = info.opaque;
    t.shape[id] = static_cast<uint8_t>(info.shape);
    t.top[id] = info.tile_top;
    t.bottom[id] = info.tile_bottom;
    t.side[id] = info.tile_side;
  }
  constexpr uint8_t ores[8] = {11, 12, 13, 14, 55, 56, 57, 58};
  for (int i = 0; i < 8; ++i) t.deep_ore[ores[i]] = static_cast<uint8_t>(146 + i);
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

bool touches_slate(const ChunkNeighbourhood& around, int x, int y, int z) {
  constexpr uint8_t kSlate = 48;
  return around.block(x + 1, y, z) == kSlate || around.block(x - 1, y, z) == kSlate ||
         (y < 255 && around.block(x, y + 1, z) == kSlate) ||
         (y > 0 && around.block(x, y - 1, z) == kSlate) || around.block(x, y, z + 1) == kSlate ||
         around.block(x, y, z - 1) == kSlate;
}

// The two axes along which each face is flat, in x, y, z order.
constexpr int kTangents[6][2] = {{0, 2}, {0, 2}, {0, 1}, {0, 1}, {1, 2}, {1, 2}};

void cube_faces(ChunkMesh& mesh, const ChunkNeighbourhood& around, int x, int y, int z,
                int32_t wx, int32_t wz, uint8_t id) {
  const Tables& t = TABLES;
  bool slate_known = false;
  bool beside_slate = false;
  MeshData& out = t.opaque[id] ? mesh.opaque : mesh.cutout;
  for (int f = 0; f < 6; ++f) {
    const Face& face = FACES[f];
    const int front[3] = {x + face.normal[0], y + face.normal[1], z + face.normal[2]};
    uint8_t neighbour = around.block(front[0], front[1], front[2]);
    // Equal blocks never show the face between them (leaves beside leaves, glass beside glass).
    if (neighbour == id || t.opaque[neighbour]) continue;

    uint8_t tile = f == 0 ? t.top[id] : (f == 1 ? t.bottom[id] : t.side[id]);
    if (t.deep_ore[id] != 0) {
      if (!slate_known) {
        beside_slate = touches_slate(around, x, y, z);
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

    uint8_t face_light = around.light_byte(front[0], front[1], front[2]);
    const int axis_a = kTangents[f][0];
    const int axis_b = kTangents[f][1];
    ChunkVertex corners[4];
    int ao[4];
    for (int k = 0; k < 4; ++k) {
      const float* c = face.corners[k];
      int step_a = c[axis_a] > 0.5f ? 1 : -1;
      int step_b = c[axis_b] > 0.5f ? 1 : -1;
      int side1[3] = {front[0], front[1], front[2]};
      int side2[3] = {front[0], front[1], front[2]};
      side1[axis_a] += step_a;
      side2[axis_b] += step_b;
      int diag[3] = {side1[0], side1[1], side1[2]};
      diag[axis_b] += step_b;
      int o1 = t.opaque[around.block(side1[0], side1[1], side1[2])];
      int o2 = t.opaque[around.block(side2[0], side2[1], side2[2])];
      int od = t.opaque[around.block(diag[0], diag[1], diag[2])];
      ao[k] = (o1 != 0 && o2 != 0) ? 0 : 3 - (o1 + o2 + od);

      float sky = static_cast<float>(face_light >> 4) / 15.0f;
      float torch = static_cast<float>(face_light & 15) / 15.0f;
      float samples = 1.0f;
      auto add = [&](const int (&cell)[3]) {
        uint8_t b = around.light_byte(cell[0], cell[1], cell[2]);
        sky += static_cast<float>(b >> 4) / 15.0f;
        torch += static_cast<float>(b & 15) / 15.0f;
        samples += 1.0f;
      };
      if (o1 == 0) add(side1);
      if (o2 == 0) add(side2);
      if (od == 0 && (o1 == 0 || o2 == 0)) add(diag);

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

bool is_water(uint8_t id) { return id == 16 || (id >= 67 && id <= 69); }

float water_top(uint8_t id) { return id == 16 ? SOURCE_TOP : WATER_TOPS[static_cast<size_t>(id - 67)]; }

void water_faces(MeshData& out, const ChunkNeighbourhood& around, int x, int y, int z, int32_t wx,
                 int32_t wz, uint8_t id) {
  const Tables& t = TABLES;
  // A cell with water above it is filled to the brim; a top-layer cell is never covered.
  float height = (y < 255 && is_water(around.block(x, y + 1, z))) ? 1.0f : water_top(id);
  float uv[4][2];
  whole_tile(17, uv);
  for (int f = 0; f < 6; ++f) {
    const Face& face = FACES[f];
    const int nx = x + face.normal[0], ny = y + face.normal[1], nz = z + face.normal[2];
    uint8_t neighbour = around.block(nx, ny, nz);
    if (t.opaque[neighbour]) continue;
    float base = 0.0f;
    if (is_water(neighbour)) {
      if (f <= 1) continue;
      if (y < 255 && is_water(around.block(nx, y + 1, nz))) continue;
      base = water_top(neighbour);
      if (!(base < height)) continue;
    }
    uint8_t light = around.light_byte(nx, ny, nz);
    float sky = static_cast<float>(light >> 4) / 15.0f;
    float torch = static_cast<float>(light & 15) / 15.0f;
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

std::optional<ChunkNeighbourhood> ChunkNeighbourhood::around(const world::World& world, int32_t cx,
                                                             int32_t cz) {
  ChunkNeighbourhood around;
  for (int dz = -1; dz <= 1; ++dz) {
    for (int dx = -1; dx <= 1; ++dx) {
      const chunk::Chunk* column =
          world.find(chunk::ChunkPos{num::wrap_add(cx, dx), num::wrap_add(cz, dz)});
      if (column == nullptr) continue;
      size_t slot = static_cast<size_t>((dz + 1) * 3 + (dx + 1));
      around.blocks[slot] = column->blocks.get();
      around.light[slot] = column->light.get();
    }
  }
  if (around.blocks[4] == nullptr) return std::nullopt;
  return around;
}

std::optional<ChunkMesh> mesh_chunk(const world::World& world, int32_t cx, int32_t cz) {
  std::optional<ChunkNeighbourhood> found = ChunkNeighbourhood::around(world, cx, cz);
  if (!found) return std::nullopt;
  const ChunkNeighbourhood& around = *found;
  const Tables& t = TABLES;
  const uint8_t* blocks = around.blocks[4];
  ChunkMesh mesh;
  // Block coordinates wrap like the column keys do; only positions and hashes use them.
  const int32_t base_x = num::wrap_mul(cx, 16);
  const int32_t base_z = num::wrap_mul(cz, 16);
  for (int y = 0; y < 256; ++y) {
    for (int z = 0; z < 16; ++z) {
      const uint8_t* row = blocks + ((y << 8) | (z << 4));
      for (int x = 0; x < 16; ++x) {
        uint8_t id = row[x];
        if (id == 0 || id >= 83) continue;
        const int32_t wx = num::wrap_add(base_x, x);
        const int32_t wz = num::wrap_add(base_z, z);
        uint8_t shape = t.shape[id];
        if (shape == 1) {
          if (is_water(id)) {
            water_faces(mesh.water, around, x, y, z, wx, wz, id);
          } else {
            cube_faces(mesh, around, x, y, z, wx, wz, id);
          }
        } else if (shape >= 2) {
          mesh_shaped_block(mesh.cutout, around, x, y, z, wx, wz, id);
        }
      }
    }
  }
  return mesh;
}

}  // namespace voxel::mesher
