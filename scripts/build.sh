#!/usr/bin/env bash
# build.sh <plain|asan> [ninja targets...]: configures and builds one configuration
# into build/<config>.
set -euo pipefail
cd "$(dirname "$0")/.."
config=${1:-plain}
shift || true
case "$config" in
  plain) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan)  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=ON -DQV_BENCHMARKS=OFF) ;;
  *) echo "unknown configuration: $config (plain or asan)" >&2; exit 2 ;;
esac
# ccache when it is installed (never required). The base folder makes its keys relative,
# so clones and work trees of the project share one cache.
if command -v ccache >/dev/null 2>&1; then
  flags+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd .. && pwd)}" CCACHE_NOHASHDIR=1
fi
if [ ! -f "build/$config/build.ninja" ]; then
  cmake -S . -B "build/$config" -G Ninja "${flags[@]}" >/dev/null
fi
cmake --build "build/$config" -- "$@"
