/*
 * Builds shaded, tile-textured boxes as quads on the CPU and hands them to GPU buffers.
 * push_box_shaded runs each corner through Frame::apply, takes its texture corners from tile_uv
 * and appends the face through push_quad. EntityRenderer::upload sends only the vertices: the
 * builder's indices are not copied, because push_quad and quad_index_pattern number quads alike. A
 * change to one index order therefore has to be made in the other too.
 */
#include "gfx/entity_render.hpp"

#include <cmath>
#include <span>

namespace gfx::entity_render {

namespace {

Vec3 scale(Vec3 a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
// c a + s b, the mix every turn is made of.
Vec3 mix(Vec3 a, float c, Vec3 b, float s) {
  return {a[0] * c + b[0] * s, a[1] * c + b[1] * s, a[2] * c + b[2] * s};
}

constexpr uint64_t kMinCapacity = 256;  // vertices; small frames never reallocate

}  // namespace

Vec3 Frame::apply(float lx, float ly, float lz) const {
  return {origin[0] + lx * x[0] + ly * y[0] + lz * z[0], origin[1] + lx * x[1] + ly * y[1] + lz * z[1],
          origin[2] + lx * x[2] + ly * y[2] + lz * z[2]};
}

// The offset runs along the frame's current axes, so earlier turns and scales affect it: after
// scaled(2), moved(0, 1, 0) shifts the origin by 2 Y of the unscaled frame.
Frame Frame::moved(float lx, float ly, float lz) const {
  Frame f = *this;
  f.origin = apply(lx, ly, lz);
  return f;
}

// Both mixes read this frame's axes, not f's, so the new Z still sees the old Y. A quarter turn
// takes Y to Z and Z to -Y.
Frame Frame::turned_x(float a) const {
  const float c = std::cos(a), s = std::sin(a);
  Frame f = *this;
  f.y = mix(y, c, z, s);
  f.z = mix(z, c, y, -s);
  return f;
}

// The signs are swapped against the other two turns to keep the same handedness: a quarter turn
// takes Z to X and X to -Z.
Frame Frame::turned_y(float a) const {
  const float c = std::cos(a), s = std::sin(a);
  Frame f = *this;
  f.x = mix(x, c, z, -s);
  f.z = mix(z, c, x, s);
  return f;
}

Frame Frame::turned_z(float a) const {
  const float c = std::cos(a), s = std::sin(a);
  Frame f = *this;
  f.x = mix(x, c, y, s);
  f.y = mix(y, c, x, -s);
  return f;
}

// As boxes stand on the origin, a scaled box grows from the centre of its base.
Frame Frame::scaled(float s) const { return Frame{scale(x, s), scale(y, s), scale(z, s), origin}; }

// The low four bits are the column and the rest the row of a 16 x 16 grid. Tile 35 is column 3,
// row 2, giving 0.1875, 0.125, 0.25, 0.1875.
std::array<float, 4> tile_uv(assets::TileId tile) {
  const float c = static_cast<float>(tile & 15), r = static_cast<float>(tile >> 4);
  return {c / 16.0f, r / 16.0f, (c + 1.0f) / 16.0f, (r + 1.0f) / 16.0f};
}

void EntityMeshBuilder::clear() {
  verts.clear();
  indices.clear();
}

void EntityMeshBuilder::push_quad(const ChunkVertex& a, const ChunkVertex& b, const ChunkVertex& c,
                                  const ChunkVertex& d) {
  // Taken before the pushes, so it is the index of a.
  const auto base = static_cast<uint32_t>(verts.size());
  verts.push_back(a);
  verts.push_back(b);
  verts.push_back(c);
  verts.push_back(d);
  const uint32_t pattern[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
  indices.insert(indices.end(), pattern, pattern + 6);
}

void EntityMeshBuilder::push_box(const Frame& frame, Vec3 size, uint64_t tiles, LightPair light) {
  push_box_shaded(frame, size, tiles, light, BOX_SHADES);
}

void EntityMeshBuilder::push_box_shaded(const Frame& frame, Vec3 size, uint64_t tiles, LightPair light,
                                        const std::array<float, 6>& shades) {
  const float hx = size[0] * 0.5f, hz = size[2] * 0.5f, top = size[1];
  // Corners as (x sign, top?, z sign), each face clockwise from its top-left seen from outside.
  struct Corner {
    float sx;
    bool up;
    float sz;
  };
  // Rows follow the Face order, since the same index picks the tile byte and the shade. A mirrored
  // frame reverses the winding.
  static constexpr Corner kFaces[6][4] = {
      {{+1, true, +1}, {+1, true, -1}, {+1, false, -1}, {+1, false, +1}},  // +X
      {{-1, true, -1}, {-1, true, +1}, {-1, false, +1}, {-1, false, -1}},  // -X
      {{-1, true, -1}, {+1, true, -1}, {+1, true, +1}, {-1, true, +1}},    // +Y
      {{-1, false, +1}, {+1, false, +1}, {+1, false, -1}, {-1, false, -1}},  // -Y
      {{-1, true, +1}, {+1, true, +1}, {+1, false, +1}, {-1, false, +1}},  // +Z
      {{+1, true, -1}, {-1, true, -1}, {-1, false, -1}, {+1, false, -1}},  // -Z
  };
  for (int face = 0; face < 6; ++face) {
    const std::array<float, 4> uv = tile_uv(face_tile(tiles, face));
    // Paired with the corner order top-left, top-right, bottom-right, bottom-left; the whole tile
    // is stretched over the face whatever the box size.
    const float us[4] = {uv[0], uv[2], uv[2], uv[0]};
    const float vs[4] = {uv[1], uv[1], uv[3], uv[3]};
    ChunkVertex v[4];
    for (int k = 0; k < 4; ++k) {
      const Corner& c = kFaces[face][k];
      const Vec3 p = frame.apply(c.sx * hx, c.up ? top : 0.0f, c.sz * hz);
      v[k] = ChunkVertex{{p[0], p[1], p[2]}, {us[k], vs[k]}, shades[face], {light.sky, light.block}};
    }
    push_quad(v[0], v[1], v[2], v[3]);
  }
}

// A current of 0 always yields a real size, even for n = 0. 100 vertices give 256, 300 give 512;
// powers of two from 256 up also divide evenly into quads.
uint64_t grown_capacity(uint64_t current, uint64_t n) {
  if (current >= n && current != 0) return current;
  uint64_t capacity = kMinCapacity;
  while (capacity < n) capacity <<= 1;
  return capacity;
}

std::vector<uint32_t> quad_index_pattern(uint64_t capacity) {
  std::vector<uint32_t> pattern;
  pattern.reserve(capacity / 4 * 6);
  for (uint64_t q = 0; q < capacity / 4; ++q) {
    const auto b = static_cast<uint32_t>(q * 4);
    const uint32_t six[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
    pattern.insert(pattern.end(), six, six + 6);
  }
  return pattern;
}

std::optional<MeshBuffers> EntityRenderer::upload(const gpu::Device& device, const gpu::Queue& queue,
                                                  const EntityMeshBuilder& builder) {
  const uint64_t n = builder.verts.size();
  if (n == 0) return std::nullopt;
  // Testing the vertex buffer alone is enough, because both buffers are created together in this
  // block.
  if (!vertex_buffer || capacity < n) {
    capacity = grown_capacity(vertex_buffer ? capacity : 0, n);
    vertex_buffer = device.create_buffer({.label = "entity vb",
                                          .size = capacity * sizeof(ChunkVertex),
                                          .usage = gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst});
    const std::vector<uint32_t> pattern = quad_index_pattern(capacity);
    index_buffer = device.create_buffer_init(
        {.label = "entity ib", .contents = std::as_bytes(std::span(pattern)), .usage = gpu::BufferUsage::Index});
  }
  // Vertices past n may be left from an earlier frame; the returned index count stops before them.
  queue.write_buffer(*vertex_buffer, 0, std::as_bytes(std::span(builder.verts)));
  return MeshBuffers{*vertex_buffer, *index_buffer, static_cast<uint32_t>(builder.indices.size())};
}

}  // namespace gfx::entity_render
