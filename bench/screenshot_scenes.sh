#!/usr/bin/env bash
# screenshot_scenes.sh [quarvelle] [cpu] [runs]: the wall time of `--screenshot` for eleven
# scenes, each timed from outside by farm-bench (whole process: GPU start-up, generation,
# meshing, the pass, the PNG), pinned to one processor. Prints each scene's median wall
# seconds, then the median over the scenes and the slowest scene, with the load average.
# Goal on a quiet machine: the median under 0.7 s and every scene under 1.2 s. Run it
# inside a network namespace of its own: ./scripts/netns.sh bench/screenshot_scenes.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${1:-build/plain/quarvelle}")
cpu=${2:-2}
runs=${3:-5}
scenes=(home village city blacksmith portal cave stream sky leaves fence title)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "load: $(cut -d' ' -f1-3 /proc/loadavg), cpu $cpu, $runs runs a scene"
medians=()
for scene in "${scenes[@]}"; do
  line=$(cd "$out" && farm-bench -n "$runs" --warmup 1 --pin "$cpu" --timeout 600 -- \
    "$bin" --screenshot "$out/$scene.png" 1.0 "$scene" | grep '^A wall s')
  median=$(awk '{print $5}' <<<"$line")
  medians+=("$median")
  printf '%-12s %s s (min %s, max %s)\n' "$scene" "$median" "$(awk '{print $4}' <<<"$line")" "$(awk '{print $6}' <<<"$line")"
done
printf '%s\n' "${medians[@]}" | sort -g | awk '{v[NR]=$1} END {printf "median over %d scenes %s s, slowest %s s\n", NR, v[int((NR+1)/2)], v[NR]}'
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
