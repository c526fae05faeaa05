// The per-frame model meshes: the sky, 50 creatures, players and carts, and the held item
// rebuilt into the two model lists as every frame does (goal: under 0.5 ms on one core),
// and the particle step and quads with a full rain load. "regrown" counts frames after
// the first whose lists had to reallocate: it must stay 0.
#include <benchmark/benchmark.h>

#include <cmath>

#include "gfx/entity_render.hpp"
#include "gfx/item_models.hpp"
#include "gfx/models.hpp"
#include "gfx/particles.hpp"
#include "gfx/sky.hpp"
#include "voxel/chunk.hpp"
#include "voxel/world.hpp"

namespace {

namespace er = gfx::entity_render;

constexpr er::LightPair kLight{0.9f, 0.1f};

void build_frame(er::EntityMeshBuilder& models, er::EntityMeshBuilder& clouds, int creatures, float time) {
  models.clear();
  clouds.clear();
  const er::Vec3 eye = {8.0f, 101.6f, 8.0f};
  er::build_sky(models, clouds, eye, time, {0.57f, 0.8f, 0.18f}, {-0.57f, -0.8f, -0.18f}, 4, 0.5f);
  for (int i = 0; i < creatures; ++i) {
    const er::Vec3 p = {static_cast<float>(i % 10) * 2.0f, 100.0f, static_cast<float>(i / 10) * 2.0f};
    const float yaw = 0.37f * static_cast<float>(i), phase = time * 4.0f + static_cast<float>(i);
    switch (i % 9) {
      case 0: er::build_chicken(models, p, yaw, phase, kLight); break;
      case 1: er::build_bunny(models, p, yaw, kLight); break;
      case 2: er::build_sheep(models, p, yaw, phase, kLight); break;
      case 3: er::build_zombie(models, p, yaw, phase, kLight); break;
      case 4: er::build_spider(models, p, yaw, phase, kLight); break;
      case 5: er::build_goblin(models, p, yaw, phase, kLight); break;
      case 6: er::build_cart(models, p, yaw, kLight); break;
      default:
        er::build_player(models, p, yaw, phase, {1, 2, 3, 2, 1, 4}, 0x7D01'0000'8901'0000ull, kLight,
                         i % 2 ? 0.5f : 0.0f);
        break;
    }
  }
  er::build_held(models, eye, {0.6f, -0.2f, 0.77f}, time, 0.3f, 0.0f, er::ItemModel{er::ITEM_FLAT, 81, 0, 0}, kLight);
}

void BM_FrameModels(benchmark::State& state) {
  const int creatures = static_cast<int>(state.range(0));
  er::EntityMeshBuilder models, clouds;
  build_frame(models, clouds, creatures, 0.0f);  // the lists grow once
  const auto* model_data = models.verts.data();
  const auto* cloud_data = clouds.verts.data();
  int64_t regrown = 0;
  float time = 0.0f;
  for (auto _ : state) {
    time += 1.0f / 60.0f;
    build_frame(models, clouds, creatures, time);
    if (models.verts.data() != model_data || clouds.verts.data() != cloud_data) {
      ++regrown;
      model_data = models.verts.data();
      cloud_data = clouds.verts.data();
    }
    benchmark::DoNotOptimize(models.verts.data());
    benchmark::DoNotOptimize(clouds.verts.data());
  }
  state.counters["vertices"] = static_cast<double>(models.verts.size() + clouds.verts.size());
  state.counters["regrown"] = static_cast<double>(regrown);
}
BENCHMARK(BM_FrameModels)->Arg(50)->Unit(benchmark::kMicrosecond);

// Up to 280 live particles: step them, add rain round a camera in open sky, lay out their quads.
void BM_ParticlesFrame(benchmark::State& state) {
  voxel::world::World world(1);
  world.chunks.emplace(voxel::chunk::ChunkPos{0, 0}, voxel::chunk::Chunk{});
  gfx::particles::Particles p;
  p.particles.reserve(512);
  const auto refill = [&] {
    while (p.particles.size() < 256) p.burst_firework({8.0f, 120.0f, 8.0f}, 24);
  };
  refill();
  p.build_vertices(world, {0.6f, -0.2f, 0.77f});
  for (auto _ : state) {
    refill();
    p.update(world, 1.0f / 60.0f);
    p.emit_rain(world, {40.0f, 120.0f, 40.0f}, 1.0f / 60.0f, 1.0f);
    p.build_vertices(world, {0.6f, -0.2f, 0.77f});
    benchmark::DoNotOptimize(p.verts.data());
  }
  state.counters["particles"] = static_cast<double>(p.particles.size());
}
BENCHMARK(BM_ParticlesFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
