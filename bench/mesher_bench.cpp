// Meshing and generation speed on the title world: one column per iteration. The
// meshing benchmark also reports the 95th percentile of single-column times and the
// average mesh size of a column (vertex and index bytes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "voxel/mesher.hpp"
#include "voxel/world.hpp"
#include "voxel/worldgen.hpp"

namespace {

constexpr uint64_t kTitleSeed = voxel::worldgen::TITLE_SEED;

// Built on the first call and shared by later ones. Callers fetch it before their timed loop, so
// generating its 121 columns is not measured.
const voxel::world::World& title_world() {
  static const voxel::world::World world = [] {
    voxel::world::World w(kTitleSeed);
    for (int32_t z = -5; z <= 5; ++z) {
      for (int32_t x = -5; x <= 5; ++x) {
        w.chunks.insert_or_assign(voxel::chunk::ChunkPos{x, z}, voxel::worldgen::generate_chunk(kTitleSeed, x, z));
      }
    }
    return w;
  }();
  return world;
}

// Counts elements in use, not the vectors' spare capacity.
size_t mesh_bytes(const voxel::mesher::MeshData& data) {
  return data.verts.size() * sizeof(voxel::mesher::ChunkVertex) + data.indices.size() * sizeof(uint32_t);
}

void BM_MeshTitleColumn(benchmark::State& state) {
  const voxel::world::World& world = title_world();
  std::vector<double> times_ms;
  double bytes = 0;
  int64_t column = 0;
  for (auto _ : state) {
    // Steps x first, then z, and repeats after 81 columns: column 10 gives (-3, -3). Staying
    // within -4..4 leaves each meshed column all eight neighbours in the 11 x 11 world.
    const int32_t x = static_cast<int32_t>(column % 9) - 4, z = static_cast<int32_t>((column / 9) % 9) - 4;
    ++column;
    const auto start = std::chrono::steady_clock::now();
    auto mesh = voxel::mesher::mesh_chunk(world, x, z);
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(mesh);
    // These samples cover mesh_chunk alone; the library's own time also includes this bookkeeping
    // and freeing the mesh.
    times_ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    bytes += static_cast<double>(mesh_bytes(mesh->opaque) + mesh_bytes(mesh->cutout) + mesh_bytes(mesh->water));
  }
  // With no samples, size() - 1 below would wrap around.
  if (times_ms.empty()) return;
  std::sort(times_ms.begin(), times_ms.end());
  // Nearest rank, rounded up, then made zero-based: 200 samples give rank 190, index 189; one
  // sample gives index 0.
  const size_t p95 = std::min(times_ms.size() - 1, (times_ms.size() * 95 + 99) / 100 - 1);
  state.counters["p95_ms"] = times_ms[p95];
  state.counters["median_ms"] = times_ms[times_ms.size() / 2];
  state.counters["bytes_per_column"] = bytes / static_cast<double>(times_ms.size());
}
BENCHMARK(BM_MeshTitleColumn)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_GenerateTitleColumn(benchmark::State& state) {
  int64_t column = 0;
  for (auto _ : state) {
    // Covers -5..5 on both axes, repeating after 121 columns.
    const int32_t x = static_cast<int32_t>(column % 11) - 5, z = static_cast<int32_t>((column / 11) % 11) - 5;
    ++column;
    benchmark::DoNotOptimize(voxel::worldgen::generate_chunk(kTitleSeed, x, z));
  }
}
BENCHMARK(BM_GenerateTitleColumn)->Unit(benchmark::kMillisecond);

}  // namespace
