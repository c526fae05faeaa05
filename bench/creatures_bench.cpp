// One frame of the world's creatures and carts, which run every frame on the event-loop
// thread beside the player: a herd walking on a floor, six monsters chasing, and a line
// of carts, one of them ridden.
#include <benchmark/benchmark.h>

#include "game/animals.hpp"
#include "game/carts.hpp"
#include "game/monsters.hpp"
#include "voxel/block.hpp"
#include "voxel/chunk.hpp"
#include "voxel/world.hpp"

namespace {

constexpr float FRAME = 1.0f / 60.0f;

// Columns 0..7 on both axes with a stone floor at y 63 and a long rail along z 8.
voxel::world::World floor_world() {
  voxel::world::World world(1);
  for (int32_t cx = 0; cx < 8; ++cx) {
    for (int32_t cz = 0; cz < 8; ++cz) world.chunks.emplace(voxel::chunk::ChunkPos{cx, cz}, voxel::chunk::Chunk{});
  }
  for (int32_t x = 0; x < 128; ++x) {
    for (int32_t z = 0; z < 128; ++z) world.set_block(x, 63, z, voxel::block::STONE);
    world.set_block(x, 64, 8, voxel::block::RAIL);
  }
  return world;
}

void BM_AnimalsFrame(benchmark::State& state) {
  voxel::world::World world = floor_world();
  game::animals::Animals herd;
  herd.rng = 12345;
  for (int i = 0; i < state.range(0); ++i) {
    game::animals::Animal animal;
    animal.kind = static_cast<uint8_t>(i % 3);
    animal.position = {8.5f + static_cast<float>(i % 100), 64.0f, 20.5f + static_cast<float>(i / 100)};
    herd.animals.push_back(animal);
  }
  for (auto _ : state) {
    herd.update(world, FRAME);
    benchmark::DoNotOptimize(herd.animals.data());
  }
}
BENCHMARK(BM_AnimalsFrame)->Arg(50)->Arg(500);

void BM_MonstersFrame(benchmark::State& state) {
  voxel::world::World world = floor_world();
  game::monsters::Monsters monsters(7);
  const game::monsters::Vec3 player{64.5f, 64.0f, 64.5f};
  for (int i = 0; i < 6; ++i) {
    game::monsters::Monster monster;
    monster.kind = static_cast<uint8_t>(i % 3);
    monster.position = {50.5f + 4.0f * static_cast<float>(i), 64.0f, 54.5f};
    monsters.monsters.push_back(monster);
  }
  for (auto _ : state) {
    auto events = monsters.update(world, player, true, true, FRAME);
    benchmark::DoNotOptimize(events.data());
  }
}
BENCHMARK(BM_MonstersFrame);

void BM_CartsFrame(benchmark::State& state) {
  voxel::world::World world = floor_world();
  game::carts::Carts carts;
  for (int i = 0; i < 32; ++i) carts.spawn({2.5f + 4.0f * static_cast<float>(i), 64.08f, 8.5f}, 0.0f);
  carts.ridden = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(carts.update(world, FRAME, 1.0f, false));
    if (carts.carts[0].position[0] > 100.0f) carts.carts[0].position[0] = 2.5f;
  }
}
BENCHMARK(BM_CartsFrame);

}  // namespace
