#include "screenshot/bench.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace screenshot {
namespace {

// What the title world meshes to. It follows the world generator: a change to generation
// (a new structure pass, a different tree) moves it, and then it is updated here on purpose.
constexpr uint64_t kTitleVertices = 547352;

TEST(Bench, CountsAreFixedAndTheVertexTotalIsPinned) {
  const BenchReport first = run_bench();
  EXPECT_EQ(first.generated, 121);
  EXPECT_EQ(first.meshed, 81);
  EXPECT_EQ(first.vertices, kTitleVertices);
  EXPECT_GT(first.generate_ms, 0.0);
  EXPECT_GT(first.mesh_ms, 0.0);
}

TEST(Bench, PrintsExactlyTwoLinesOnStandardOutput) {
  testing::internal::CaptureStdout();
  bench();
  const std::string printed = testing::internal::GetCapturedStdout();
  // Read the timings back, then print them again in the expected form: any other spacing,
  // precision or wording makes the two texts differ.
  int generated = 0, meshed = 0;
  double generate_ms = 0, generate_per = 0, mesh_ms = 0, mesh_per = 0;
  unsigned long long vertices = 0;
  ASSERT_EQ(std::sscanf(printed.c_str(), "worldgen: %d chunks in %lf ms (%lf ms/chunk) meshing: %d chunks in %lf ms (%lf ms/chunk, %llu vertices)",
                        &generated, &generate_ms, &generate_per, &meshed, &mesh_ms, &mesh_per, &vertices),
            7)
      << printed;
  char expected[256];
  std::snprintf(expected, sizeof expected,
                "worldgen: %d chunks in %.1f ms (%.2f ms/chunk)\nmeshing:  %d chunks in %.1f ms (%.2f ms/chunk, %llu vertices)\n",
                generated, generate_ms, generate_per, meshed, mesh_ms, mesh_per, vertices);
  EXPECT_EQ(printed, expected);
  EXPECT_EQ(generated, 121);
  EXPECT_EQ(meshed, 81);
  EXPECT_EQ(vertices, kTitleVertices);
}

TEST(Bench, PrintsTwoLines) {
  BenchReport report;
  report.generated = 121;
  report.generate_ms = 240.34;
  report.meshed = 81;
  report.mesh_ms = 40.06;
  report.vertices = 547352;
  EXPECT_EQ(format_bench(report),
            "worldgen: 121 chunks in 240.3 ms (1.99 ms/chunk)\n"
            "meshing:  81 chunks in 40.1 ms (0.49 ms/chunk, 547352 vertices)\n");
}

}  // namespace
}  // namespace screenshot
