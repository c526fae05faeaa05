// Speed of the voxel core: terrain height and the world hash (which run for every column
// and cell of generation and must allocate nothing), lighting a fresh column (well under
// a millisecond on one core) and merging a column's borders into the loaded world.
//
// BM_EditMap/<edits>/<layout> and BM_EditMapBaseline (the same on the edit map as it was
// before its compact store, bench/edit_map_baseline.*, for a side-by-side run): one round
// per layout of a long-played world's edits. Layouts: 0, a pit of 300,000 cells dug
// around the spawn and stone far off (the rest); 1, one cell a slice, 16 a column, the
// columns 64 apart along z (each alone in a run of 64); 2, one edit a column over
// 1,000 x 2,000 columns (a torch every 16 blocks); 3, whole columns dug out (65,536 edits
// each); 4, 31 cells a column in whole strips of columns along z (the most a strip's
// shared list holds, so the dearest change under a snapshot). bytes_per_edit is the heap
// the map holds over its edits; build_ms building it from the edits in the map's own order
// (as a file or a greeting gives them) and scattered_ms in a shuffled one; walk_ms
// visiting every cell; snap_ms / snap_max_ms the median and the longest of 21 snapshots
// (copies); change_ms / change_max_ms the median and longest first change after a
// snapshot that is still held (of a cell edited before),
// new_cell_ms / new_cell_max_ms the same for a cell not edited before in an edited column;
// let_go_ms destroying the map; save_ms / save_max_ms the mean and the longest of 8
// autosaves' part on the game thread (a snapshot handed to a saver's thread, as
// App::save_current hands it, which writes the edits' records as the world file holds them
// and lets the snapshot go), save_wall_ms and save_wall_max_ms the same in wall time,
// records_fnv a hash of the records written, equal for two maps holding the same edits in
// the same order.
// Every time but save_wall is the thread's CPU time, so a loaded machine's waits are left out.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "base/channel.hpp"
#include "edit_map_baseline.hpp"

#include "voxel/block.hpp"
#include "voxel/chunk.hpp"
#include "voxel/light.hpp"
#include "voxel/noise.hpp"
#include "voxel/world.hpp"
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

namespace {

using voxel::world::WorldEdit;
// The calling thread's CPU time: what a step costs the thread, which the waits for a core
// of a loaded machine leave out.
struct BenchClock {
  using time_point = double;
  static double now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
  }
};

double ms_between(double a, double b) { return b - a; }

// Edit i of a layout named above.
WorldEdit layout_edit(int64_t i, int64_t layout) {
  constexpr int64_t pit = 300'000;
  const auto n = static_cast<int32_t>(i);
  switch (layout) {
    case 0:
      if (i < pit) return {-50 + n % 100, std::max(1, 69 - n / 10'000), -50 + n / 100 % 100, 0};
      return {-1'000'000 + static_cast<int32_t>(i - pit) % 512, 5 + static_cast<int32_t>((i - pit) / (512 * 512)),
              static_cast<int32_t>((i - pit) / 512 % 512), 3};
    case 1: {
      const int32_t column = n / 16, slice = n % 16;
      const int32_t cx = column % 500, cz = column / 500 * 64;
      return {cx * 16 + slice, 40 + column % 50, cz * 16 + slice * 7 % 16, static_cast<uint8_t>(1 + column % 80)};
    }
    case 2:
      return {n % 1000 * 16 + 8, 64 + n % 3, n / 1000 * 16 + 8, voxel::block::TORCH};
    case 4: {
      // 31 cells a column, one short of a list of its own, in whole strips along z.
      const int32_t column = n / 31, cell = n % 31;
      const int32_t cx = column / voxel::world::EditMap::STRIP_COLUMNS, cz = column % voxel::world::EditMap::STRIP_COLUMNS;
      return {cx * 16 + cell % 16, 10 + cell / 16, cz * 16 + cell * 7 % 16, voxel::block::STONE};
    }
    default: {
      const int32_t column = n / 65536;
      return {16 * (512 + column % 6) + n % 16, 255 - (n / 256) % 256, 16 * (512 + column / 6) + (n / 16) % 16,
              voxel::block::AIR};
    }
  }
}

struct LayoutEdits {
  std::vector<WorldEdit> ordered;    // in the map's order
  std::vector<WorldEdit> scattered;  // the same, shuffled
};

const LayoutEdits& layout_edits(int64_t count, int64_t layout) {
  static std::map<std::pair<int64_t, int64_t>, LayoutEdits> made;
  LayoutEdits& edits = made[{count, layout}];
  if (edits.ordered.empty()) {
    voxel::world::EditMap map;
    for (int64_t i = 0; i < count; ++i) {
      const WorldEdit e = layout_edit(i, layout);
      map.set(e.x, e.y, e.z, e.block);
    }
    edits.ordered = map.list();
    edits.scattered = edits.ordered;
    uint64_t random = 0x9E3779B97F4A7C15ULL;
    for (size_t i = edits.scattered.size(); i > 1; --i) {
      random = random * 6364136223846793005ULL + 1442695040888963407ULL;
      std::swap(edits.scattered[i - 1], edits.scattered[(random >> 33) % i]);
    }
  }
  return edits;
}

// The autosave's saver for a map of either kind: its own thread takes a snapshot, writes
// the edits' part of the world file (their count, then 13 bytes each, column by column, as
// the file's encoder does), lets the snapshot go and tells a hash of the bytes.
template <typename Map>
class SnapshotSaver {
 public:
  SnapshotSaver() : worker([jobs = jobs, results = results] { run(jobs, results); }) {}
  ~SnapshotSaver() {
    jobs.close();
    worker.join();
  }
  SnapshotSaver(const SnapshotSaver&) = delete;
  SnapshotSaver& operator=(const SnapshotSaver&) = delete;

  void request(std::unique_ptr<Map> snapshot) { jobs.send(std::move(snapshot)); }
  // Waits for the save asked last; the hash of what it wrote.
  uint32_t finish() { return results.receive().value_or(0); }

 private:
  static void run(const base::channel::Channel<std::unique_ptr<Map>>& jobs,
                  const base::channel::Channel<uint32_t>& results) {
    while (std::optional<std::unique_ptr<Map>> job = jobs.receive()) {
      const Map& snapshot = **job;
      std::vector<uint8_t> out;
      out.reserve(4 + snapshot.size() * voxel::world::WORLD_EDIT_SIZE);
      uint32_t count = 0;
      snapshot.for_each_column([&count](voxel::chunk::ChunkPos, const auto& cells) {
        count += static_cast<uint32_t>(cells.size());
      });
      for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(count >> shift));
      snapshot.for_each_column([&out](voxel::chunk::ChunkPos, const auto& cells) {
        for (const auto& [cell, block] : cells) {
          voxel::world::append_edit(out, WorldEdit{cell.x, cell.y, cell.z, block});
        }
      });
      job.reset();
      uint32_t hash = 2166136261u;  // FNV-1a
      for (const uint8_t byte : out) hash = (hash ^ byte) * 16777619u;
      results.send(hash);
    }
  }

  base::channel::Channel<std::unique_ptr<Map>> jobs;
  base::channel::Channel<uint32_t> results;
  std::thread worker;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

template <typename Map>
void BM_EditMapRound(benchmark::State& state) {
  const LayoutEdits& edits = layout_edits(state.range(0), state.range(1));
  double bytes = 0, build = 0, scattered = 0, walk = 0, snap = 0, snap_max = 0, change = 0, change_max = 0, let_go = 0;
  double save = 0, save_max = 0, save_wall = 0, save_wall_max = 0, new_cell = 0, new_cell_max = 0;
  uint64_t walked = 0;
  uint32_t records = 0;
  for (auto _ : state) {
    malloc_trim(0);
    const size_t held_before = mallinfo2().uordblks;
    auto map = std::make_unique<Map>();
    const BenchClock::time_point start = BenchClock::now();
    for (const WorldEdit& e : edits.ordered) map->set(e.x, e.y, e.z, e.block);
    const BenchClock::time_point built = BenchClock::now();
    build = ms_between(start, built);
    bytes = static_cast<double>(mallinfo2().uordblks - held_before) / static_cast<double>(edits.ordered.size());
    state.SetIterationTime(build / 1000.0);

    walked = 0;
    const BenchClock::time_point walk_start = BenchClock::now();
    map->for_each_column([&walked](voxel::chunk::ChunkPos, const auto& cells) {
      for (const auto& [cell, block] : cells) walked += static_cast<uint64_t>(cell.y) + block;
    });
    walk = ms_between(walk_start, BenchClock::now());
    benchmark::DoNotOptimize(walked);

    // Snapshots, each held while the map changes once, in cells across the whole map.
    std::vector<double> snaps, changes;
    for (size_t round = 0; round < 21; ++round) {
      const BenchClock::time_point snap_start = BenchClock::now();
      auto snapshot = std::make_unique<Map>(*map);
      snaps.push_back(ms_between(snap_start, BenchClock::now()));
      const WorldEdit& e = edits.ordered[edits.ordered.size() * round / 21];
      const BenchClock::time_point change_start = BenchClock::now();
      map->set(e.x, e.y, e.z, static_cast<uint8_t>(e.block ^ 1));
      changes.push_back(ms_between(change_start, BenchClock::now()));
      map->set(e.x, e.y, e.z, e.block);
      benchmark::DoNotOptimize(snapshot->size());
    }
    snap = median(snaps);
    snap_max = *std::max_element(snaps.begin(), snaps.end());
    change = median(changes);
    change_max = *std::max_element(changes.begin(), changes.end());

    // Autosaves: the game thread's part is the snapshot and its hand-over; then the player
    // digs while the saver may still hold it, and the frames go on until it is written.
    {
      SnapshotSaver<Map> saver;
      save = save_max = save_wall = save_wall_max = 0;
      constexpr int saves = 8;
      for (int round = 0; round < saves; ++round) {
        const auto wall_start = std::chrono::steady_clock::now();
        const BenchClock::time_point save_start = BenchClock::now();
        saver.request(std::make_unique<Map>(*map));
        const double cpu = ms_between(save_start, BenchClock::now());
        const double wall =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_start).count();
        save += cpu / saves;
        save_max = std::max(save_max, cpu);
        save_wall += wall / saves;
        save_wall_max = std::max(save_wall_max, wall);
        const WorldEdit& e = edits.ordered[edits.ordered.size() * static_cast<size_t>(round) / saves];
        map->set(e.x, e.y, e.z, static_cast<uint8_t>(e.block ^ 1));
        records = saver.finish();
        map->set(e.x, e.y, e.z, e.block);
      }
      // Once more as it now stands, for the hash of the edits as given.
      saver.request(std::make_unique<Map>(*map));
      records = saver.finish();
    }

    // A dig of a cell not edited before, in an edited column, under a held snapshot: the
    // copied list then grows as well. Last, so the records hashed above are the edits given.
    std::vector<double> fresh;
    for (size_t round = 0; round < 21; ++round) {
      const WorldEdit& e = edits.ordered[edits.ordered.size() * round / 21];
      int32_t y = e.y;
      while (map->get(e.x, y, e.z)) ++y;
      auto snapshot = std::make_unique<Map>(*map);
      const BenchClock::time_point fresh_start = BenchClock::now();
      map->set(e.x, y, e.z, e.block);
      fresh.push_back(ms_between(fresh_start, BenchClock::now()));
      benchmark::DoNotOptimize(snapshot->size());
    }
    new_cell = median(fresh);
    new_cell_max = *std::max_element(fresh.begin(), fresh.end());

    const BenchClock::time_point let_go_start = BenchClock::now();
    map.reset();
    let_go = ms_between(let_go_start, BenchClock::now());

    map = std::make_unique<Map>();
    const BenchClock::time_point scattered_start = BenchClock::now();
    for (const WorldEdit& e : edits.scattered) map->set(e.x, e.y, e.z, e.block);
    scattered = ms_between(scattered_start, BenchClock::now());
    if (map->size() != edits.ordered.size()) state.SkipWithError("the map lost edits");
    map.reset();
  }
  state.counters["bytes_per_edit"] = bytes;
  state.counters["build_ms"] = build;
  state.counters["scattered_ms"] = scattered;
  state.counters["walk_ms"] = walk;
  state.counters["snap_ms"] = snap;
  state.counters["snap_max_ms"] = snap_max;
  state.counters["change_ms"] = change;
  state.counters["change_max_ms"] = change_max;
  state.counters["let_go_ms"] = let_go;
  state.counters["save_ms"] = save;
  state.counters["save_max_ms"] = save_max;
  state.counters["save_wall_ms"] = save_wall;
  state.counters["save_wall_max_ms"] = save_wall_max;
  state.counters["records_fnv"] = static_cast<double>(records);
  state.counters["new_cell_ms"] = new_cell;
  state.counters["new_cell_max_ms"] = new_cell_max;
}

void BM_EditMap(benchmark::State& state) { BM_EditMapRound<voxel::world::EditMap>(state); }
void BM_EditMapBaseline(benchmark::State& state) { BM_EditMapRound<edit_map_baseline::EditMap>(state); }

BENCHMARK(BM_EditMap)
    ->ArgsProduct({{680'658, 2'000'000}, {0, 1, 2, 3, 4}})
    ->ArgNames({"edits", "layout"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditMapBaseline)
    ->ArgsProduct({{680'658, 2'000'000}, {0, 1, 2, 3, 4}})
    ->ArgNames({"edits", "layout"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
