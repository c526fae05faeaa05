#!/usr/bin/env bash
# build.sh <plain|asan|tsan|clang|fuzz> [ninja targets...]: configures and builds one
# configuration into build/<config>:
#   plain  gcc, RelWithDebInfo: the game and the whole suite
#   asan   gcc with AddressSanitizer/UBSan, no benchmarks
#   tsan   clang with ThreadSanitizer, no benchmarks (they replace operator new), only
#          the suites that start threads (tests/CMakeLists.txt) and no virtual-display tests
#   clang  clang, no benchmarks: only the golden tests run from it (scripts/clang_golden.sh)
#   fuzz   clang with the sanitizers and libFuzzer coverage (scripts/fuzz.sh)
# With CI set, the builds carry only the debug information something reads: none in
# plain and clang, line tables (for the sanitizers' stack traces) in asan, tsan and fuzz; and
# the test executables are built in batches of files.
set -euo pipefail
cd "$(dirname "$0")/.."
config=${1:-plain}
shift || true
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
plain_debug=full sanitized_debug=full unity=OFF
# In CI every build starts cold: the test executables compile their files in batches
# (GoogleTest's headers are most of each file's compile), which saves minutes there; a
# tree of your own keeps one object per file, so an edit recompiles only its file.
if [ -n "${CI:-}" ] && [ "${CI}" != "false" ]; then plain_debug=none sanitized_debug=lines unity=ON; fi
flags+=(-DQV_UNITY_TESTS=$unity)
case "$config" in
  plain) flags+=(-DQV_DEBUG_INFO=$plain_debug) ;;
  asan)  flags+=(-DQV_SANITIZE=ON -DQV_BENCHMARKS=OFF -DQV_DEBUG_INFO=$sanitized_debug) ;;
  tsan)  flags+=(-DQV_TSAN=ON -DQV_BENCHMARKS=OFF -DQV_DEBUG_INFO=$sanitized_debug) ;;
  clang) flags+=(-DQV_BENCHMARKS=OFF -DQV_GAME_FOR_TESTS=OFF -DQV_DEBUG_INFO=none) ;;
  fuzz)  flags+=(-DQV_FUZZ=ON -DQV_SANITIZE=ON -DQV_BENCHMARKS=OFF -DQV_DEBUG_INFO=$sanitized_debug) ;;
  *) echo "unknown configuration: $config (plain, asan, tsan, clang or fuzz)" >&2; exit 2 ;;
esac
compilers=()
case "$config" in
  tsan|clang|fuzz) compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
esac
# ccache when it is installed (never required). The base folder makes its keys relative,
# so clones and work trees of the project share one cache.
if command -v ccache >/dev/null 2>&1; then
  flags+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd .. && pwd)}" CCACHE_NOHASHDIR=1
fi
if [ ! -f "build/$config/build.ninja" ]; then
  cmake -S . -B "build/$config" -G Ninja "${compilers[@]}" "${flags[@]}" >/dev/null
fi
cmake --build "build/$config" -- "$@"
