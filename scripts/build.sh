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
if [ ! -f "build/$config/build.ninja" ]; then
  cmake -S . -B "build/$config" -G Ninja "${flags[@]}" >/dev/null
fi
cmake --build "build/$config" -- "$@"
