#!/usr/bin/env bash
# screenshot_scenes.sh [quarvelle] [cpu] [runs]: the wall time of `--screenshot` for eleven
# scenes, each run as a whole process (GPU start-up, generation, meshing, the pass, the
# PNG) pinned to one processor with taskset, timed with bash's $EPOCHREALTIME, after one
# untimed warm-up run. Prints each scene's median wall seconds (with its min and max),
# then the median over the scenes and the slowest scene, with the load average beside
# them. Goal on a quiet machine: the median under 0.7 s and every scene under 1.2 s. Run
# it inside a network namespace of its own: ./scripts/netns.sh bench/screenshot_scenes.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${1:-build/plain/quarvelle}")
cpu=${2:-2}
runs=${3:-5}
scenes=(home village city blacksmith portal cave stream sky leaves fence title)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
shot() { (cd "$out" && taskset -c "$cpu" "$bin" --screenshot "$out/$1.png" 1.0 "$1" >/dev/null); }
echo "load: $(cut -d' ' -f1-3 /proc/loadavg), cpu $cpu, $runs runs a scene"
medians=()
for scene in "${scenes[@]}"; do
  shot "$scene"
  times=()
  for _ in $(seq "$runs"); do
    start=$EPOCHREALTIME
    shot "$scene"
    end=$EPOCHREALTIME
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')")
  done
  median=$(printf '%s\n' "${times[@]}" | median)
  medians+=("$median")
  mapfile -t sorted < <(printf '%s\n' "${times[@]}" | sort -g)
  printf '%-12s %s s (min %s, max %s)\n' "$scene" "$median" "${sorted[0]}" "${sorted[-1]}"
done
slowest=$(printf '%s\n' "${medians[@]}" | sort -g | tail -1)
echo "median over ${#medians[@]} scenes $(printf '%s\n' "${medians[@]}" | median) s, slowest $slowest s"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
