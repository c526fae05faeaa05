#!/usr/bin/env bash
# clang_golden.sh: builds the libraries and the test executables with clang into
# build/clang (benchmarks off) and runs the golden tests there: world generation and
# its noises, the atlas digest, the sound bank digest and the --bench vertex total.
# The same pinned values pass under gcc in the main suite, so passing here shows the
# two compilers produce identical worlds, atlas and sounds.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/clang
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQV_BENCHMARKS=OFF >/dev/null
fi
cmake --build "$build"

# executable and the tests in it that pin a golden value
golden=(
  "voxel_tests Golden.*:Worldgen.*:Noise.*:SurfaceHeight.*"
  "assets_tests BuildAtlas.IsDeterministic"
  "audio_tests Bank.*"
  "screenshot_tests Bench.CountsAreFixedAndTheVertexTotalIsPinned"
)
status=0
for entry in "${golden[@]}"; do
  read -r exe filter <<<"$entry"
  echo "== clang golden: $exe $filter"
  if ! ./scripts/netns.sh "$build/tests/$exe" --gtest_filter="$filter" --gtest_brief=1; then
    status=1
  fi
done
exit $status
