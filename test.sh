#!/usr/bin/env bash
# Builds Quarvelle plain and under AddressSanitizer/UBSan and runs the whole test
# suite in both, inside a network namespace with only loopback; then builds with clang
# and runs the golden tests there, and runs each fuzz target briefly (FUZZ_SECONDS,
# default 5). Installs what is missing.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)

./scripts/build.sh plain
./scripts/build.sh asan

export ASAN_OPTIONS="abort_on_error=0:detect_leaks=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
for config in plain asan; do
  echo "== tests: $config"
  # A test that fails is run once more before it counts: the virtual-display tests drive a
  # software-rendered window by its timing, and a slow first frame can miss their wait.
  ./scripts/netns.sh ctest --test-dir "build/$config" --output-on-failure -j "$jobs" \
    --repeat until-pass:2 || status=1
done
echo "== golden tests under clang"
./scripts/clang_golden.sh || status=1
echo "== fuzz targets"
./scripts/netns.sh ./scripts/fuzz.sh "${FUZZ_SECONDS:-5}" || status=1
# --- Windows: the mingw-w64 cross-build and its tests under Wine (QV_WINDOWS=1 runs it;
# off by default until the suite under Wine has run green here).
if [ "${QV_WINDOWS:-0}" != 0 ]; then
  echo "== Windows build under Wine"
  ./scripts/windows.sh test || status=1
fi
exit $status
