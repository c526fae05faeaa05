// What the structure passes cost a generated column: the settlement site queries each
// column makes (village_at and city_at for the cells that could reach it), the whole
// settlement pass, and all structure passes together, over the same 11 x 11 columns
// around the origin that the generate_chunk benchmark cycles through, and over a city.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "base/num.hpp"
#include "voxel/chunk.hpp"
#include "voxel/structures.hpp"
#include "voxel/structures_stamp.hpp"
#include "voxel/worldgen.hpp"

namespace {

namespace st = voxel::structures;
namespace num = base::num;

constexpr uint64_t kTitleSeed = voxel::worldgen::TITLE_SEED;

voxel::chunk::ChunkPos origin_column(int32_t i) { return {i % 11 - 5, (i / 11) % 11 - 5}; }

// The first city of the title seed: every column of its 113 x 113 square.
voxel::chunk::ChunkPos city_column(int32_t i) {
  static const st::Settlement city = st::cities_near(kTitleSeed, 3000).front();
  return {((city.x - 56) >> 4) + i % 8, ((city.z - 56) >> 4) + (i / 8) % 8};
}

// The same cell scan as the settlement pass, without the stamping.
int32_t settlement_queries(int32_t cx, int32_t cz) {
  const int32_t x0 = cx * 16, z0 = cz * 16;
  int32_t found = 0;
  for (int32_t vz = num::floor_div(z0 - 26, 384); vz <= num::floor_div(z0 + 41, 384); ++vz) {
    for (int32_t vx = num::floor_div(x0 - 26, 384); vx <= num::floor_div(x0 + 41, 384); ++vx) {
      found += st::village_at(kTitleSeed, vx, vz).has_value();
    }
  }
  for (int32_t qz = num::floor_div(z0 - 56, 1408); qz <= num::floor_div(z0 + 71, 1408); ++qz) {
    for (int32_t qx = num::floor_div(x0 - 56, 1408); qx <= num::floor_div(x0 + 71, 1408); ++qx) {
      found += st::city_at(kTitleSeed, qx, qz).has_value();
    }
  }
  return found;
}

template <voxel::chunk::ChunkPos (*Column)(int32_t)>
void BM_SettlementQueries(benchmark::State& state) {
  int32_t i = 0;
  for (auto _ : state) {
    auto [cx, cz] = Column(i++);
    benchmark::DoNotOptimize(settlement_queries(cx, cz));
  }
}
BENCHMARK(BM_SettlementQueries<origin_column>)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SettlementQueries<city_column>)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

template <voxel::chunk::ChunkPos (*Column)(int32_t)>
void BM_StampSettlements(benchmark::State& state) {
  std::vector<uint8_t> blocks(voxel::chunk::CELL_COUNT, 0);
  int32_t i = 0;
  for (auto _ : state) {
    auto [cx, cz] = Column(i++);
    st::stamp_settlements(kTitleSeed, cx, cz, blocks);
    benchmark::DoNotOptimize(blocks.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StampSettlements<origin_column>)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_StampSettlements<city_column>)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Home plot, settlements, mineshafts, nether sites, end pads and islands, in pass order.
template <voxel::chunk::ChunkPos (*Column)(int32_t)>
void BM_AllStructurePasses(benchmark::State& state) {
  std::vector<uint8_t> blocks(voxel::chunk::CELL_COUNT, 0);
  int32_t i = 0;
  for (auto _ : state) {
    auto [cx, cz] = Column(i++);
    st::stamp_home(kTitleSeed, cx, cz, blocks);
    st::stamp_settlements(kTitleSeed, cx, cz, blocks);
    st::stamp_mineshafts(kTitleSeed, cx, cz, blocks);
    st::stamp_nether_portals(kTitleSeed, cx, cz, blocks);
    st::stamp_end_portals(kTitleSeed, cx, cz, blocks);
    benchmark::DoNotOptimize(blocks.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_AllStructurePasses<origin_column>)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_AllStructurePasses<city_column>)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The whole of generate_chunk over the city, where the settlement pass does the most work.
void BM_GenerateCityColumn(benchmark::State& state) {
  int32_t i = 0;
  for (auto _ : state) {
    auto [cx, cz] = city_column(i++);
    voxel::chunk::Chunk chunk = voxel::worldgen::generate_chunk(kTitleSeed, cx, cz);
    benchmark::DoNotOptimize(chunk.blocks.get());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_GenerateCityColumn)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
