// Speed of the voxel core: terrain height and the world hash (which run for every column
// and cell of generation and must allocate nothing), lighting a fresh column (well under
// a millisecond on one core) and merging a column's borders into the loaded world.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "voxel/block.hpp"
#include "voxel/chunk.hpp"
#include "voxel/light.hpp"
#include "voxel/noise.hpp"
#include "voxel/worldgen.hpp"

// Every global allocation of this executable is counted, so a benchmark can show that
// the code it times allocates nothing.
namespace {
std::atomic<uint64_t> g_allocations{0};
}  // namespace

__attribute__((noinline)) void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (size == 0) size = 1;
  if (void* p = std::malloc(size)) return p;
  throw std::bad_alloc();
}
// The library's operator delete frees with std::free, which matches the malloc above.

namespace {

constexpr uint64_t kTitleSeed = voxel::worldgen::TITLE_SEED;

// Allocations per call of the timed loop; anything but zero fails the benchmark.
void report_allocations(benchmark::State& state, uint64_t before) {
  uint64_t allocations = g_allocations.load(std::memory_order_relaxed) - before;
  state.counters["allocs_per_call"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  if (allocations != 0) state.SkipWithError("allocated inside the timed loop");
}

void BM_SurfaceHeight(benchmark::State& state) {
  int32_t x = -5000, z = 300;
  uint64_t before = g_allocations.load(std::memory_order_relaxed);
  for (auto _ : state) {
    benchmark::DoNotOptimize(voxel::worldgen::surface_height(kTitleSeed, x, z));
    if (++x == 5000) {
      x = -5000;
      ++z;
    }
  }
  report_allocations(state, before);
}
BENCHMARK(BM_SurfaceHeight);

void BM_Hash3(benchmark::State& state) {
  int32_t x = 0, y = 0;
  uint64_t seed = kTitleSeed;
  benchmark::DoNotOptimize(seed);
  uint64_t before = g_allocations.load(std::memory_order_relaxed);
  for (auto _ : state) {
    benchmark::DoNotOptimize(voxel::noise::hash3(seed, x, y, -x));
    ++x;
    y ^= x;
  }
  report_allocations(state, before);
}
BENCHMARK(BM_Hash3);

// A freshly generated column in the shape terrain gives it: bedrock, stone, three of
// dirt and grass at the terrain height, air above.
voxel::chunk::Chunk terrain_column(int32_t cx, int32_t cz) {
  namespace block = voxel::block;
  voxel::chunk::Chunk column;
  for (int32_t lz = 0; lz < 16; ++lz) {
    for (int32_t lx = 0; lx < 16; ++lx) {
      int32_t ground = voxel::worldgen::surface_height(kTitleSeed, cx * 16 + lx, cz * 16 + lz);
      for (int32_t y = 0; y <= ground; ++y) {
        uint8_t id = y == 0 ? block::BEDROCK
                     : y == ground ? block::GRASS
                     : y >= ground - 3 ? block::DIRT
                                       : block::STONE;
        column.blocks[voxel::chunk::cell_index(lx, y, lz)] = id;
      }
    }
  }
  return column;
}

void BM_InitChunkLight(benchmark::State& state) {
  voxel::chunk::Chunk column = terrain_column(3, -2);
  for (auto _ : state) {
    voxel::light::init_chunk_light(column);
    benchmark::DoNotOptimize(column.light[0]);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_InitChunkLight)->Unit(benchmark::kMicrosecond);

// The same on columns the generator made (caves, water, trees), a few of them in turn.
void BM_InitChunkLightGenerated(benchmark::State& state) {
  std::vector<voxel::chunk::Chunk> columns;
  for (int32_t cx = 0; cx < 4; ++cx)
    columns.push_back(voxel::worldgen::generate_chunk(kTitleSeed, cx, 2 - cx));
  size_t next = 0;
  for (auto _ : state) {
    voxel::chunk::Chunk& column = columns[next];
    next = (next + 1) % columns.size();
    voxel::light::init_chunk_light(column);
    benchmark::DoNotOptimize(column.light[0]);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_InitChunkLightGenerated)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// Inserting a column into a loaded neighbourhood: the streamer runs this per arrival.
void BM_MergeBorderLight(benchmark::State& state) {
  voxel::world::World world(kTitleSeed);
  for (int32_t cx = -1; cx <= 1; ++cx) {
    for (int32_t cz = -1; cz <= 1; ++cz) {
      voxel::chunk::Chunk column = terrain_column(cx, cz);
      voxel::light::init_chunk_light(column);
      world.chunks.emplace(voxel::chunk::ChunkPos{cx, cz}, std::move(column));
    }
  }
  voxel::chunk::ChunkSet dirty;
  for (auto _ : state) {
    dirty.clear();
    voxel::light::merge_border_light(world, 0, 0, dirty);
    benchmark::DoNotOptimize(dirty.size());
  }
}
BENCHMARK(BM_MergeBorderLight)->Unit(benchmark::kMicrosecond);

}  // namespace
