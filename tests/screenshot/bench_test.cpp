#include "screenshot/bench.hpp"

#include <gtest/gtest.h>

#include <regex>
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
  const std::regex lines(
      "worldgen: 121 chunks in [0-9]+\\.[0-9] ms \\([0-9]+\\.[0-9]{2} ms/chunk\\)\n"
      "meshing:  81 chunks in [0-9]+\\.[0-9] ms \\([0-9]+\\.[0-9]{2} ms/chunk, " +
      std::to_string(kTitleVertices) + " vertices\\)\n");
  EXPECT_TRUE(std::regex_match(printed, lines)) << printed;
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
