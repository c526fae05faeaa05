/*
 * Times two passes over a fixed patch of generated world and formats the results as text. The
 * first pass stores columns in a local world and the second meshes the inner ones from it, so
 * their order cannot be swapped. A BenchReport carries counts and times from run_bench to
 * format_bench, and bench prints the outcome.
 */
#include "screenshot/bench.hpp"

#include <chrono>
#include <cstdio>
#include <optional>

#include "voxel/mesher.hpp"
#include "voxel/world.hpp"
#include "voxel/worldgen.hpp"

namespace screenshot {

namespace {

constexpr uint64_t kTitleSeed = voxel::worldgen::TITLE_SEED;
constexpr int32_t kGenerateReach = 5;      // columns -5..5 on both axes
constexpr int32_t kMeshReach = 4;          // columns -4..4: all have their neighbours

double milliseconds_since(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  const int64_t ns = elapsed.count();
  // Whole seconds and the remainder are converted apart: 1,234,567,890 ns become 1 + 0.23456789 s,
  // or 1234.56789 ms.
  return (static_cast<double>(ns / 1'000'000'000) + static_cast<double>(ns % 1'000'000'000) / 1e9) * 1000.0;
}

}  // namespace

BenchReport run_bench() {
  BenchReport report;
  voxel::world::World world(kTitleSeed);

  const auto generate_start = std::chrono::steady_clock::now();
  for (int32_t z = -kGenerateReach; z <= kGenerateReach; ++z) {
    for (int32_t x = -kGenerateReach; x <= kGenerateReach; ++x) {
      world.chunks.insert_or_assign(voxel::chunk::ChunkPos{x, z}, voxel::worldgen::generate_chunk(kTitleSeed, x, z));
      ++report.generated;
    }
  }
  report.generate_ms = milliseconds_since(generate_start);

  // The clock starts afresh once all columns are stored; meshing column 4 needs its neighbour at
  // 5.
  const auto mesh_start = std::chrono::steady_clock::now();
  for (int32_t z = -kMeshReach; z <= kMeshReach; ++z) {
    for (int32_t x = -kMeshReach; x <= kMeshReach; ++x) {
      std::optional<voxel::mesher::ChunkMesh> mesh = voxel::mesher::mesh_chunk(world, x, z);
      // A column without a mesh is left out of the count, and so out of the average.
      if (!mesh) continue;
      ++report.meshed;
      report.vertices += mesh->opaque.verts.size() + mesh->cutout.verts.size() + mesh->water.verts.size();
    }
  }
  report.mesh_ms = milliseconds_since(mesh_start);
  return report;
}

std::string format_bench(const BenchReport& report) {
  // The guard lets an empty report print 0.00 instead of dividing by zero.
  const double per_generated = report.generated > 0 ? report.generate_ms / report.generated : 0.0;
  const double per_meshed = report.meshed > 0 ? report.mesh_ms / report.meshed : 0.0;
  char line[256];
  std::string text;
  std::snprintf(line, sizeof line, "worldgen: %d chunks in %.1f ms (%.2f ms/chunk)\n", report.generated,
                report.generate_ms, per_generated);
  text += line;
  // The cast matches %llu on platforms where uint64_t is another type.
  std::snprintf(line, sizeof line, "meshing:  %d chunks in %.1f ms (%.2f ms/chunk, %llu vertices)\n", report.meshed,
                report.mesh_ms, per_meshed, static_cast<unsigned long long>(report.vertices));
  text += line;
  return text;
}

void bench() {
  const std::string lines = format_bench(run_bench());
  std::fputs(lines.c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace screenshot
