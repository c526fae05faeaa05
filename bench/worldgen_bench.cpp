// Generation runs continuously on the workers while the player moves: one column, with
// every pass and its initial light, must stay within 2 ms (median) on one core.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "voxel/structures.hpp"
#include "voxel/worldgen.hpp"

namespace {
constexpr uint64_t kTitleSeed = voxel::worldgen::TITLE_SEED;

// One column per iteration, cycling through the 11 x 11 columns around the origin
// (the home plot, sea and shore among them).
void BM_GenerateChunk(benchmark::State& state) {
  int32_t i = 0;
  for (auto _ : state) {
    int32_t cx = i % 11 - 5, cz = (i / 11) % 11 - 5;
    voxel::chunk::Chunk chunk = voxel::worldgen::generate_chunk(kTitleSeed, cx, cz);
    benchmark::DoNotOptimize(chunk.blocks.get());
    benchmark::ClobberMemory();
    ++i;
  }
}
BENCHMARK(BM_GenerateChunk)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The same far from the origin, where no home plot lies.
void BM_GenerateChunkFar(benchmark::State& state) {
  int32_t i = 0;
  for (auto _ : state) {
    int32_t cx = 3000 + i % 11, cz = -2000 + (i / 11) % 11;
    voxel::chunk::Chunk chunk = voxel::worldgen::generate_chunk(kTitleSeed, cx, cz);
    benchmark::DoNotOptimize(chunk.blocks.get());
    ++i;
  }
}
BENCHMARK(BM_GenerateChunkFar)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The 5 x 5 columns around the title world's village at (-124, -154).
void BM_GenerateChunkVillage(benchmark::State& state) {
  int32_t i = 0;
  for (auto _ : state) {
    int32_t cx = -10 + i % 5, cz = -12 + (i / 5) % 5;
    voxel::chunk::Chunk chunk = voxel::worldgen::generate_chunk(kTitleSeed, cx, cz);
    benchmark::DoNotOptimize(chunk.blocks.get());
    ++i;
  }
}
BENCHMARK(BM_GenerateChunkVillage)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A settlement site query as the settlement pass makes it for each candidate cell.
void BM_VillageAt(benchmark::State& state) {
  int32_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(voxel::structures::village_at(kTitleSeed, i % 13 - 6, i / 13 % 13 - 6));
    ++i;
  }
}
BENCHMARK(BM_VillageAt)->Unit(benchmark::kMicrosecond);
}  // namespace
