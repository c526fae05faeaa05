#!/usr/bin/env bash
# How long the game takes to end after a window manager's close (WM_DELETE_WINDOW), on
# the title screen and in a world: the real program on a virtual display, started and
# closed ROUNDS times in each place. A close that does not end the game within
# CLOSE_LOST_SECONDS counts as lost (the game is then killed). Prints each round's time
# from the close to the process's end, then per place the rounds, the lost ones and the
# median and longest time.
# With CLOSE_CPUS set (say "4,5"), the game runs pinned to those cores and one busy loop
# per core runs beside it on each, as on a machine whose other work takes the game's cores.
# Usage: bench/close_latency.sh <quarvelle binary> [rounds, default 20] [title|world|both]
# Run it inside scripts/netns.sh so that nothing leaves the machine.
set -euo pipefail
game=$(realpath "$1")
rounds=${2:-20}
places=${3:-both}
tests_main="$(cd "$(dirname "$0")/../tests/main" && pwd)"
source "$tests_main/xvfb_common.sh"
lost_after=${CLOSE_LOST_SECONDS:-60}

hogs=()
stop_hogs() {
  local pid
  for pid in "${hogs[@]}"; do kill "$pid" 2>/dev/null || true; done
}
cleanup_hook=stop_hogs
if [ -n "${CLOSE_CPUS:-}" ]; then
  real_game=$game
  game="$tmp/pinned_game"
  printf '#!/bin/sh\nexec taskset -c %s %q "$@"\n' "$CLOSE_CPUS" "$real_game" >"$game"
  chmod +x "$game"
  IFS=, read -r -a cores <<<"$CLOSE_CPUS"
  # Each loop also ends by itself once this script is gone.
  for core in "${cores[@]}"; do
    taskset -c "$core" sh -c "while kill -0 $$ 2>/dev/null; do :; done" &
    hogs+=("$!")
  done
fi

mkdir -p "$data"
echo "0,20260917,peaceful" >"$data/worlds.txt"

# One round: start, reach the place, close; sets $result to the seconds from the close to
# the end of the process, or to "lost".
round() {
  local place=$1 sent ended
  start_game
  wait_for_title game
  if [ "$place" = world ]; then
    click_at ${hud[first_card]}
    wait_for_pixel game "${hud[hotbar_frame]}" "$HOTBAR_GOLD" "$XVFB_WAIT_SECONDS" "the world's hotbar"
    wait_frames game 2
  fi
  sent=$(date +%s.%N)
  close_window game
  while kill -0 "$game_pid" 2>/dev/null; do
    if awk -v s="$sent" -v n="$(date +%s.%N)" -v l="$lost_after" 'BEGIN { exit !(n - s > l) }'; then
      kill -9 "$game_pid" 2>/dev/null || true
      wait "$game_pid" 2>/dev/null || true
      game_pid=""
      result=lost
      return 0
    fi
    sleep 0.02
  done
  ended=$(date +%s.%N)
  wait "$game_pid" || fail "the game's exit status was $? after the close"
  game_pid=""
  result=$(awk -v s="$sent" -v e="$ended" 'BEGIN { printf "%.2f", e - s }')
}

summary=()
for place in title world; do
  [ "$places" = both ] || [ "$places" = "$place" ] || continue
  times=() lost=0
  for i in $(seq "$rounds"); do
    round "$place" >/dev/null
    t=$result
    echo "$place $i: $t"
    if [ "$t" = lost ]; then lost=$((lost + 1)); else times+=("$t"); fi
  done
  stats=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "none ended"; exit }
    printf "median %.2f s, longest %.2f s", v[int((NR + 1) / 2)], v[NR] }')
  summary+=("$place: $rounds closes, $lost lost; $stats")
done
echo "--- load average $(cut -d' ' -f1-3 /proc/loadavg)${CLOSE_CPUS:+, pinned to cores $CLOSE_CPUS beside one busy loop each}"
printf '%s\n' "${summary[@]}"
