// The --bench tool: generates the 11 x 11 columns around the title world's origin, meshes
// the inner 9 x 9 and prints both timings. Single-threaded on the calling thread, no
// window, no generation workers: the times are one core's.
#pragma once
#include <cstdint>
#include <string>

namespace screenshot {

struct BenchReport {
  int32_t generated = 0;    // always 121
  double generate_ms = 0;   // generation with its lighting and the map insertion
  int32_t meshed = 0;       // always 81: every meshed column has its neighbours loaded
  double mesh_ms = 0;       // meshing and releasing the meshes
  uint64_t vertices = 0;    // over the three lists of every mesh; fixed by the world generator
};

// Generates and meshes the fixed area of the title world, timing both loops.
BenchReport run_bench();
// The two result lines, "worldgen: ..." and "meshing:  ...", each ending in a newline.
std::string format_bench(const BenchReport& report);
// Runs the benchmark and prints its two lines on standard output.
void bench();

}  // namespace screenshot
