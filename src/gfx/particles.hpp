// Short visual effects: block crumbs, rising icons, sparkles, redstone sparks, fireworks
// and rain, each a camera-facing square cut from the atlas, falling under gravity,
// sticking to (or, for rain, vanishing in) solid blocks and dying when its life runs out.
// One draw call for all of them; the GPU buffers only grow. Event-loop thread only, and
// deterministic for a given history of calls (one xorshift32 state of its own).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "gfx/entity_render.hpp"
#include "voxel/block.hpp"

namespace voxel::world {
struct World;
}

namespace gfx::particles {

using Vec3 = std::array<float, 3>;

struct Particle {
  std::array<float, 4> uv{};  // atlas rectangle u_min, v_min, u_max, v_max
  Vec3 position{};            // centre, world units
  Vec3 velocity{};            // blocks per second
  float life = 0.0f;          // seconds left
  float half_size = 0.0f;     // half the square's edge
  uint8_t rain = 0;           // gravity 8, destroyed by any solid block
  uint8_t self_lit = 0;       // full bright, gravity 3.5
};

inline constexpr uint32_t RNG_START = 0x9E8A718E;
inline constexpr size_t MAX_FOR_RAIN = 280;   // no rain is added with this many alive
inline constexpr size_t RAIN_PER_FRAME = 24;
inline constexpr float RAIN_RATE = 90.0f;     // drops per second at full intensity
inline constexpr size_t FIREWORK_COUNT = 64;

struct Particles {
  std::vector<Particle> particles;
  std::optional<gfx::gpu::Buffer> vertex_buffer;  // "particles vb"
  std::optional<gfx::gpu::Buffer> index_buffer;   // "particles ib", the fixed quad pattern
  uint64_t capacity = 0;                          // vertices the buffers were made for
  uint32_t rng = RNG_START;
  uint32_t index_count = 0;                       // of the last build
  std::vector<voxel::mesher::ChunkVertex> verts;  // the last build's vertices, kept for its allocation

  // Empties the list and restarts the generator for a new world; the buffers stay.
  void clear();

  void burst_icon(uint8_t tile, Vec3 position, size_t count);
  void burst_block(voxel::block::BlockId block, Vec3 position, size_t count);
  void burst_sparkle(Vec3 position, size_t count);
  void burst_redstone(Vec3 position, size_t count);
  // Always 64 self-lit pieces of tile flying out in every direction.
  void burst_firework(Vec3 position, uint8_t tile);
  // Drops around the camera at intensity 0..1 (clamped): none under a roof, below the
  // world or with 280 particles alive, and at most 24 a frame.
  void emit_rain(const voxel::world::World& world, Vec3 camera, float dt, float intensity);
  // Ages, accelerates and moves every particle and removes the dead, keeping the order.
  void update(const voxel::world::World& world, float dt);
  // The camera-facing quads of every particle for the view direction forward, in the
  // buffers; nothing without particles, which leaves the buffers as they are.
  std::optional<gfx::entity_render::MeshBuffers> build(const gfx::gpu::Device& device, const gfx::gpu::Queue& queue,
                                                       const voxel::world::World& world, Vec3 forward);
  // The vertices build uploads, in the list verts.
  void build_vertices(const voxel::world::World& world, Vec3 forward);

  // One draw in [0, 1): the upper 24 bits of the next state.
  float draw();
};

}  // namespace gfx::particles
