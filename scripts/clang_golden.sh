#!/usr/bin/env bash
# clang_golden.sh [--build-only]: builds the test executables that hold the golden tests
# with clang into build/clang (scripts/build.sh clang) and runs the golden tests there:
# world generation and its noises, the atlas digest, the sound bank digest and the
# --bench vertex total.
# The same pinned values pass under gcc in the main suite, so passing here shows the
# two compilers produce identical worlds, atlas and sounds.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/clang
# executable and the tests in it that pin a golden value
golden=(
  "voxel_tests Golden.*:Worldgen.*:Noise.*:SurfaceHeight.*"
  "assets_tests BuildAtlas.IsDeterministic"
  "audio_tests Bank.*"
  "screenshot_tests Bench.CountsAreFixedAndTheVertexTotalIsPinned"
)
# Only these executables and what they link are built: nothing else runs here.
exes=()
for entry in "${golden[@]}"; do exes+=("${entry%% *}"); done
./scripts/build.sh clang "${exes[@]}"
if [ "${1:-}" = "--build-only" ]; then exit 0; fi

status=0
for entry in "${golden[@]}"; do
  read -r exe filter <<<"$entry"
  echo "== clang golden: $exe $filter"
  if ! ./scripts/netns.sh "$build/tests/$exe" --gtest_filter="$filter" --gtest_brief=1; then
    status=1
  fi
done
exit $status
