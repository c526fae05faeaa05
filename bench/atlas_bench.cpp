// Painting the whole atlas; it is painted three times per process, so it must stay cheap
// (goal: at most 2 ms on one core).
#include <benchmark/benchmark.h>

#include "assets/paint.hpp"

static void BM_BuildAtlas(benchmark::State& state) {
  for (auto _ : state) {
    assets::Atlas atlas = assets::build_atlas();
    benchmark::DoNotOptimize(atlas.pixels.data());
  }
}
BENCHMARK(BM_BuildAtlas)->Unit(benchmark::kMicrosecond);
