/*
 * Simulates short-lived particles on the CPU and turns them into camera-facing quads. The burst
 * functions and emit_rain append to one vector, update ages, moves and drops its entries, and
 * build writes four vertices for each survivor and uploads them. All randomness comes from one
 * generator through draw, so the order and number of draws decide how every later particle looks.
 * Call build after the frame's spawning and update, or the mesh shows the earlier state.
 */
#include "gfx/particles.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "base/num.hpp"
#include "voxel/rng.hpp"
#include "voxel/vec.hpp"
#include "voxel/world.hpp"

namespace gfx::particles {

namespace {

namespace gpu = gfx::gpu;
using voxel::mesher::ChunkVertex;

// Downward acceleration, taken from the vertical speed in update. Rain needs less because it
// already starts at 22 or faster.
constexpr float kGravity = 18.0f, kGravitySelfLit = 3.5f, kGravityRain = 8.0f;
constexpr uint8_t kSparkleTile = 24;   // yellow
constexpr uint8_t kRedstoneTile = 21;  // red

// A random 4 x 4-texel square in the first three quarters of tile t.
std::array<float, 4> piece(uint8_t t, float ua, float vb) {
  const float u = (static_cast<float>(t & 15) + 0.75f * ua) / 16.0f;
  const float v = (static_cast<float>(t >> 4) + 0.75f * vb) / 16.0f;
  return {u, v, u + 1.0f / 64.0f, v + 1.0f / 64.0f};
}

using voxel::vec::cross;
using voxel::vec::length;
using voxel::vec::normalise_or_zero;

struct Cell {
  int32_t x, y, z;
};
// Flooring matters for negative coordinates: -0.3 belongs to cell -1, where a plain cast would
// give 0.
Cell cell_of(Vec3 p) {
  return {base::num::floor_i32(p[0]), base::num::floor_i32(p[1]), base::num::floor_i32(p[2])};
}

// Unloaded columns and cells above the world light as open sky, cells below it as darkness.
gfx::entity_render::LightPair light_at(const voxel::world::World& world, Vec3 p) {
  const Cell c = cell_of(p);
  // This must come before the lookup, because an empty result from there counts as open sky.
  if (c.y < 0) return {0.0f, 0.0f};
  const std::optional<uint8_t> light = world.get_light(c.x, c.y, c.z);
  if (!light) return {1.0f, 0.0f};
  // The high four bits are sky light and the low four block light: 0xF3 gives 1.0 and 0.2.
  return {static_cast<float>(*light >> 4) / 15.0f, static_cast<float>(*light & 15) / 15.0f};
}

// Sparkles and redstone dust share one shape: pieces scattered around a point that drift
// sideways and rise, differing only in tile, spread, speed, life and size.
struct Puff {
  uint8_t tile;
  float spread_xz, spread_y;   // box around the point; the y box sits four fifths above it
  float drift;                 // sideways speed range, centred on zero
  float rise, rise_range;      // upward speed
  float life, life_range;      // seconds
  float size, size_range;      // half edge
};
// The upward speed is soon used up: at most 2.6 against a pull of 18 lasts about 0.14 seconds,
// after which the piece falls.
constexpr Puff kSparkle{kSparkleTile, 0.7f, 0.6f, 0.8f, 1.2f, 1.4f, 0.4f, 0.4f, 0.05f, 0.03f};
constexpr Puff kRedstone{kRedstoneTile, 0.9f, 0.7f, 1.4f, 0.6f, 1.6f, 0.35f, 0.4f, 0.04f, 0.03f};

// Ten draws per piece, taken in the order the fields below use them.
template <class Draw>
void add_puffs(std::vector<Particle>& particles, const Puff& puff, Vec3 p, size_t count, Draw&& draw) {
  for (size_t n = 0; n < count; ++n) {
    float u[10];
    // Drawing everything up front fixes the order of the random numbers, whatever order the
    // expressions below are evaluated in.
    for (float& x : u) x = draw();
    Particle q;
    q.uv = piece(puff.tile, u[0], u[1]);
    q.position = {p[0] + puff.spread_xz * (u[2] - 0.5f), p[1] + puff.spread_y * (u[3] - 0.2f),
                  p[2] + puff.spread_xz * (u[4] - 0.5f)};
    q.velocity = {puff.drift * (u[5] - 0.5f), puff.rise + puff.rise_range * u[6], puff.drift * (u[7] - 0.5f)};
    q.life = puff.life + puff.life_range * u[8];
    q.half_size = puff.size + puff.size_range * u[9];
    particles.push_back(q);
  }
}

}  // namespace

float Particles::draw() {
  return voxel::rng::next_f32(rng);
}

// Restarting the generator makes the same calls afterwards produce the same particles. The GPU
// buffers are kept for reuse, and the zero count leaves nothing to draw.
void Particles::clear() {
  particles.clear();
  rng = RNG_START;
  index_count = 0;
}

void Particles::burst_icon(uint8_t tile, Vec3 p, size_t count) {
  // Unlike the other bursts, each particle shows the whole tile, so the icon stays recognisable.
  const std::array<float, 4> whole = gfx::entity_render::tile_uv(tile);
  for (size_t n = 0; n < count; ++n) {
    float u[8];
    for (float& x : u) x = draw();
    Particle q;
    q.uv = whole;
    q.position = {p[0] + 0.8f * (u[0] - 0.5f), p[1] + 0.4f * u[1], p[2] + 0.8f * (u[2] - 0.5f)};
    q.velocity = {0.3f * (u[3] - 0.5f), 2.2f + 0.8f * u[4], 0.3f * (u[5] - 0.5f)};
    q.life = 0.6f + 0.3f * u[6];
    q.half_size = 0.12f + 0.04f * u[7];
    particles.push_back(q);
  }
}

void Particles::burst_block(voxel::block::BlockId block, Vec3 p, size_t count) {
  const uint8_t tile = voxel::block::info(block).tile_side;
  for (size_t n = 0; n < count; ++n) {
    float u[11];
    for (float& x : u) x = draw();
    // One speed scales all three axes. Sideways it is multiplied by -1 to 1 and upward by 0.5 to
    // 2, so every fragment starts upward, at 0.75 to 7.
    const float speed = 1.5f + 2.0f * u[8];
    Particle q;
    q.uv = piece(tile, u[0], u[1]);
    q.velocity = {speed * (2.0f * u[2] - 1.0f), speed * (0.5f + 1.5f * u[3]), speed * (2.0f * u[4] - 1.0f)};
    q.position = {p[0] + 0.6f * (u[5] - 0.5f), p[1] + 0.6f * (u[6] - 0.5f), p[2] + 0.6f * (u[7] - 0.5f)};
    q.life = 0.5f + 0.5f * u[9];
    q.half_size = 0.06f + 0.05f * u[10];
    particles.push_back(q);
  }
}

void Particles::burst_sparkle(Vec3 p, size_t count) {
  add_puffs(particles, kSparkle, p, count, [this] { return draw(); });
}

void Particles::burst_redstone(Vec3 p, size_t count) {
  add_puffs(particles, kRedstone, p, count, [this] { return draw(); });
}

void Particles::burst_firework(Vec3 p, uint8_t tile) {
  for (size_t n = 0; n < FIREWORK_COUNT; ++n) {
    const float ua = draw();
    const float vb = draw();
    // A direction uniform over the unit ball, away from its centre.
    Vec3 d{};
    float len = 0.0f;
    // Points in the cube are redrawn until one falls inside the ball; without that, directions
    // would bunch towards the cube's corners. The lower bound keeps the later division by len away
    // from zero. About half of the tries succeed, so the number of draws per piece varies.
    do {
      const float dx = 2.0f * draw() - 1.0f;
      const float dy = 2.0f * draw() - 1.0f;
      const float dz = 2.0f * draw() - 1.0f;
      d = {dx, dy, dz};
      len = length(d);
    } while (!(len > 0.1f && len <= 1.0f));
    const float speed = 4.5f + 3.5f * draw();
    const float life = 0.8f + 0.7f * draw();
    const float half = 0.09f + 0.06f * draw();
    Particle q;
    q.uv = piece(tile, ua, vb);
    q.position = p;
    q.velocity = {d[0] / len * speed, d[1] / len * speed, d[2] / len * speed};
    q.life = life;
    q.half_size = half;
    // Self-lit pieces get the weak gravity in update and full block light in build_vertices, so
    // they hang longer and glow at night.
    q.self_lit = 1;
    particles.push_back(q);
  }
}

void Particles::emit_rain(const voxel::world::World& world, Vec3 camera, float dt, float intensity) {
  const Cell c = cell_of(camera);
  if (c.y < 0) return;
  // Under a roof it does not rain; above the world or in an unloaded column it does.
  if (const std::optional<uint8_t> light = world.get_light(c.x, c.y, c.z); light && (*light >> 4) < 8) return;
  // Returning here also keeps the unsigned subtraction below from wrapping when bursts have filled
  // the list past the limit.
  if (particles.size() >= MAX_FOR_RAIN) return;
  const float w = draw();
  // Adding a random fraction before flooring keeps the average rate right at any frame time. If
  // 2.3 drops are due, a fraction of 0.7 or more gives 3 and a lower one gives 2; plain flooring
  // would lose the 0.3, and all rain at high frame rates.
  const int32_t wanted = base::num::floor_i32(w + std::clamp(intensity, 0.0f, 1.0f) * dt * RAIN_RATE);
  if (wanted <= 0) return;
  const size_t n = std::min({static_cast<size_t>(wanted), MAX_FOR_RAIN - particles.size(), RAIN_PER_FRAME});
  for (size_t k = 0; k < n; ++k) {
    float u[10];
    for (float& x : u) x = draw();
    // A thin streak out of the ice tile.
    Particle q;
    // Column 13, row 6. The streak is 0.12 of a tile wide and 0.45 high, so the largest offsets
    // end at 0.82 and 0.90 of the tile and never reach its neighbour.
    const float u_min = (13.0f + 0.15f + 0.55f * u[0]) / 16.0f, v_min = (6.0f + 0.05f + 0.4f * u[1]) / 16.0f;
    q.uv = {u_min, v_min, u_min + 0.0075f, v_min + 0.028125f};
    q.position = {camera[0] + 18.0f * (u[2] - 0.5f), camera[1] + 6.0f + 10.0f * u[3], camera[2] + 18.0f * (u[4] - 0.5f)};
    q.velocity = {1.6f * (u[5] - 0.5f), -22.0f - 10.0f * u[6], 1.6f * (u[7] - 0.5f)};
    // Even the slowest, shortest-lived drop falls about 17 in its 0.7 seconds, enough to pass the
    // camera from the highest start, 16 above it.
    q.life = 0.7f + 0.7f * u[8];
    q.half_size = 0.05f + 0.04f * u[9];
    q.rain = 1;
    particles.push_back(q);
  }
}

void Particles::update(const voxel::world::World& world, float dt) {
  // Survivors are moved down in place and keep their order. `kept` never exceeds i, so no entry is
  // overwritten before it is read.
  size_t kept = 0;
  for (size_t i = 0; i < particles.size(); ++i) {
    Particle q = particles[i];
    q.life -= dt;
    if (q.life <= 0.0f) continue;
    q.velocity[1] -= (q.rain ? kGravityRain : q.self_lit ? kGravitySelfLit : kGravity) * dt;
    const Vec3 next = {q.position[0] + q.velocity[0] * dt, q.position[1] + q.velocity[1] * dt,
                       q.position[2] + q.velocity[2] * dt};
    if (next[1] < 0.0f) continue;
    const Cell c = cell_of(next);
    const std::optional<voxel::block::BlockId> block = world.get_block(c.x, c.y, c.z);
    // An unloaded column has no block and does not stop a particle.
    if (block && voxel::block::is_solid(*block)) {
      if (q.rain) continue;
      // The old position is kept, outside the block. Gravity starts again from rest on the next
      // step, so a piece on a floor stays put, while one that hit a wall drops down beside it.
      q.velocity = {0.0f, 0.0f, 0.0f};  // sticks where it hit
    } else {
      q.position = next;
    }
    particles[kept++] = q;
  }
  particles.resize(kept);
}

void Particles::build_vertices(const voxel::world::World& world, Vec3 forward) {
  verts.clear();
  // This is forward x world up, so the quads stay level with the horizon. A forward that is
  // exactly vertical gives zero for both axes and quads without area, not invalid numbers.
  const Vec3 right = normalise_or_zero({-forward[2], 0.0f, forward[0]});
  const Vec3 up = normalise_or_zero(cross(right, forward));
  for (const Particle& q : particles) {
    const float s = q.half_size;
    const Vec3 r = {right[0] * s, right[1] * s, right[2] * s}, u = {up[0] * s, up[1] * s, up[2] * s};
    const Vec3& c = q.position;
    const gfx::entity_render::LightPair light =
        q.self_lit ? gfx::entity_render::LightPair{0.0f, 1.0f} : light_at(world, c);
    const auto corner = [&](float sr, float su, float tu, float tv) {
      return ChunkVertex{{c[0] + sr * r[0] + su * u[0], c[1] + sr * r[1] + su * u[1], c[2] + sr * r[2] + su * u[2]},
                         {tu, tv},
                         1.0f,
                         {light.sky, light.block}};
    };
    // Corners go counter-clockwise as the camera sees them, from the top left, with v growing
    // downward. The index pattern expects four vertices per quad in a fixed order.
    verts.push_back(corner(-1, 1, q.uv[0], q.uv[1]));
    verts.push_back(corner(-1, -1, q.uv[0], q.uv[3]));
    verts.push_back(corner(1, -1, q.uv[2], q.uv[3]));
    verts.push_back(corner(1, 1, q.uv[2], q.uv[1]));
  }
}

std::optional<gfx::entity_render::MeshBuffers> Particles::build(const gpu::Device& device, const gpu::Queue& queue,
                                                                const voxel::world::World& world, Vec3 forward) {
  // Cleared first so that the early return leaves no stale count from the last frame.
  index_count = 0;
  if (particles.empty()) return std::nullopt;
  build_vertices(world, forward);
  const uint64_t n = verts.size();
  // Capacity counts vertices, not particles. The indices are the same for every frame, so they are
  // built for the whole capacity and replaced only when the vertex buffer grows.
  if (!vertex_buffer || capacity < n) {
    capacity = gfx::entity_render::grown_capacity(vertex_buffer ? capacity : 0, n);
    vertex_buffer = device.create_buffer({.label = "particles vb",
                                          .size = capacity * sizeof(ChunkVertex),
                                          .usage = gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst});
    const std::vector<uint32_t> pattern = gfx::entity_render::quad_index_pattern(capacity);
    index_buffer = device.create_buffer_init(
        {.label = "particles ib", .contents = std::as_bytes(std::span(pattern)), .usage = gpu::BufferUsage::Index});
  }
  queue.write_buffer(*vertex_buffer, 0, std::as_bytes(std::span(verts)));
  // Two triangles per quad: 100 particles make 400 vertices and 600 indices, and the rest of the
  // index buffer is not drawn.
  index_count = static_cast<uint32_t>(6 * particles.size());
  return gfx::entity_render::MeshBuffers{*vertex_buffer, *index_buffer, index_count};
}

}  // namespace gfx::particles
