// What a column's arrival costs the frame it arrives in: merging its borders into the
// loaded world (light::merge_border_light), on generated columns of the flight
// benchmark's world, the neighbours already merged among themselves.
//
// BM_MergeArrivingRow: a row of 19 new columns beyond the +x edge of a loaded area, as
// flight along +x brings one in every ~0.9 s: each new column has an unloaded neighbour
// beyond it (and the row's ends one beside), whose open sky shines into its caves and
// overhangs. The time is the row's, one frame's intake; per_column the mean and
// max_column_ms the slowest of the row.
// BM_MergeSurroundedColumn: the same for a column whose four neighbours are all loaded.
// BM_MergeBorderLight (voxel_core_bench) re-merges a merged column: the settled case.
// Run pinned to one core: taskset -c 2 build/plain/qv_benchmarks --benchmark_filter=Merge
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <vector>

#include "voxel/chunk.hpp"
#include "voxel/light.hpp"
#include "voxel/world.hpp"
#include "voxel/worldgen.hpp"

namespace {

using voxel::chunk::Chunk;
using voxel::chunk::ChunkPos;

constexpr uint64_t WORLD_SEED = 20261216;  // the flight benchmark's world
constexpr int32_t HALF_ROW = 9;

Chunk copy_of(const Chunk& c) {
  Chunk out;
  std::memcpy(out.blocks.get(), c.blocks.get(), voxel::chunk::CELL_COUNT);
  std::memcpy(out.light.get(), c.light.get(), voxel::chunk::CELL_COUNT);
  return out;
}

// Generated columns, made once per run.
const Chunk& generated(ChunkPos pos) {
  static std::map<ChunkPos, Chunk> cache;
  auto it = cache.find(pos);
  if (it == cache.end())
    it = cache.emplace(pos, voxel::worldgen::generate_chunk(WORLD_SEED, pos.cx, pos.cz)).first;
  return it->second;
}

// The world with `loaded` inserted and merged in order, and a copy of the light of the
// columns a merge of `arriving` may change, to put back between repetitions.
struct Scene {
  voxel::world::World world{WORLD_SEED};
  std::vector<ChunkPos> arriving;
  std::map<ChunkPos, std::vector<uint8_t>> saved_light;

  Scene(const std::vector<ChunkPos>& loaded, std::vector<ChunkPos> new_columns)
      : arriving(std::move(new_columns)) {
    voxel::chunk::ChunkSet dirty;
    for (ChunkPos pos : loaded) {
      world.chunks.insert_or_assign(pos, copy_of(generated(pos)));
      voxel::light::merge_border_light(world, pos.cx, pos.cz, dirty);
    }
    for (ChunkPos pos : arriving) generated(pos);
    for (auto& [pos, column] : world.chunks)
      saved_light[pos].assign(column.light.get(), column.light.get() + voxel::chunk::CELL_COUNT);
  }

  // Puts the world back as it was before the arrivals; returns fresh copies of them.
  std::vector<Chunk> reset() {
    for (ChunkPos pos : arriving) world.chunks.erase(pos);
    for (auto& [pos, bytes] : saved_light) std::memcpy(world.find(pos)->light.get(), bytes.data(), bytes.size());
    std::vector<Chunk> fresh;
    for (ChunkPos pos : arriving) fresh.push_back(copy_of(generated(pos)));
    return fresh;
  }
};

void run_arrivals(benchmark::State& state, Scene& scene) {
  double slowest_sum = 0.0;
  for (auto _ : state) {
    std::vector<Chunk> fresh = scene.reset();
    voxel::chunk::ChunkSet dirty;
    double total = 0.0, slowest = 0.0;
    for (size_t i = 0; i < scene.arriving.size(); ++i) {
      const ChunkPos pos = scene.arriving[i];
      const auto start = std::chrono::steady_clock::now();
      scene.world.chunks.insert_or_assign(pos, std::move(fresh[i]));
      voxel::light::merge_border_light(scene.world, pos.cx, pos.cz, dirty);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      total += seconds;
      slowest = std::max(slowest, seconds);
    }
    benchmark::DoNotOptimize(dirty.size());
    state.SetIterationTime(total);
    slowest_sum += slowest;
  }
  const double n = static_cast<double>(scene.arriving.size());
  state.counters["per_column"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["max_column_ms"] = slowest_sum * 1e3 / static_cast<double>(state.iterations());
}

void BM_MergeArrivingRow(benchmark::State& state) {
  static Scene scene = [] {
    std::vector<ChunkPos> loaded, row;
    for (int32_t cx = -2; cx <= 0; ++cx)
      for (int32_t cz = -HALF_ROW - 1; cz <= HALF_ROW + 1; ++cz) loaded.push_back({cx, cz});
    // Nearest the player first, as the streamer's shells bring them.
    for (int32_t k = 0; k <= HALF_ROW; ++k) {
      row.push_back({1, -k});
      if (k != 0) row.push_back({1, k});
    }
    return Scene(loaded, row);
  }();
  run_arrivals(state, scene);
}
BENCHMARK(BM_MergeArrivingRow)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MergeSurroundedColumn(benchmark::State& state) {
  static Scene scene = [] {
    std::vector<ChunkPos> loaded;
    for (int32_t cx = -2; cx <= 2; ++cx)
      for (int32_t cz = -2; cz <= 2; ++cz)
        if (cx != 0 || cz != 0) loaded.push_back({cx, cz});
    return Scene(loaded, {{0, 0}});
  }();
  run_arrivals(state, scene);
}
BENCHMARK(BM_MergeSurroundedColumn)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
