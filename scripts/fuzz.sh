#!/usr/bin/env bash
# fuzz.sh [seconds|--build-only] [name...]: builds the libFuzzer targets with clang
# (address and undefined-behaviour sanitizers, into build/fuzz) and runs each for the
# given number of seconds (default 30), or only builds them. With no names it runs every
# fuzz/<name>_fuzz.cpp.
#
# Adding a target: write fuzz/<name>_fuzz.cpp (LLVMFuzzerTestOneInput) and add the line
# `qv_fuzz(<name> DEPS qv_<library>)` to fuzz/CMakeLists.txt. Seed inputs go in
# fuzz/corpus/<name>/ and a dictionary in fuzz/<name>.dict, both optional.
#
# Inputs found along the way are kept in build/fuzz/corpus/<name>/; an input that
# fails is written to build/fuzz/artifacts/ and the script exits non-zero.
# FUZZ_FLAGS adds libFuzzer options (e.g. FUZZ_FLAGS="-jobs=4 -workers=4").
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in fuzz/*_fuzz.cpp; do
    n=$(basename "$f" _fuzz.cpp)
    names+=("$n")
  done
fi

build=build/fuzz
targets=()
for n in "${names[@]}"; do targets+=("${n}_fuzz"); done
# Only the fuzz executables and the libraries they link.
./scripts/build.sh fuzz "${targets[@]}"
if [ "$seconds" = "--build-only" ]; then exit 0; fi

mkdir -p "$build/artifacts"
status=0
for n in "${names[@]}"; do
  corpus="$build/corpus/$n"
  mkdir -p "$corpus"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$build/artifacts/$n-")
  if [ -f "fuzz/$n.dict" ]; then args+=(-dict="fuzz/$n.dict"); fi
  dirs=("$corpus")
  if [ -d "fuzz/corpus/$n" ]; then dirs+=("fuzz/corpus/$n"); fi
  echo "== fuzz: $n for ${seconds}s"
  # shellcheck disable=SC2086
  if ! "$build/fuzz/${n}_fuzz" "${args[@]}" ${FUZZ_FLAGS:-} "${dirs[@]}" >"$build/$n.log" 2>&1; then
    tail -n 40 "$build/$n.log" >&2
    echo "fuzz: $n failed; the input is in $build/artifacts/" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units|^Done' "$build/$n.log" || true
  fi
done
exit $status
