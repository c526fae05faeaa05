#!/usr/bin/env bash
# Crash safety: the real program is killed with SIGKILL at random moments of play, 20
# times, across autosaves. After each kill the world file must still read whole, and it
# must hold at least the edits of the autosave before (digging only adds edits).
# Usage: xvfb_crash_test.sh <quarvelle binary>
set -euo pipefail
game=$1
source "$(dirname "$0")/xvfb_common.sh"
# Reads the whole world file; prints its edit count, or fails on a torn or damaged file.
edits_of() { python3 "$(dirname "$0")/world_file.py" count "$1"; }

start_game 1.5
click_at 640 455  # "ÚJ VILÁG"
kill -9 "$game_pid"; wait "$game_pid" 2>/dev/null || true; game_pid=""
last=0
for round in $(seq 20); do
  start_game 1.5
  click_at 496 280  # the first world's card
  sleep 2
  for _ in $(seq 20); do xdotool mousemove_relative -- 0 40; sleep 0.02; done
  xdotool mousedown 1
  sleep "$(awk -v r="$RANDOM" 'BEGIN { printf "%.2f", 3 + 11 * r / 32767 }')"
  kill -9 "$game_pid"; wait "$game_pid" 2>/dev/null || true; game_pid=""
  # A button release after the window vanished can wait on the server for good: bounded.
  timeout 5 xdotool mouseup 1 || true
  file=$(ls "$data"/world_*.dat 2>/dev/null | head -n1 || true)
  [ -n "$file" ] || continue  # killed before the first autosave of this world
  ls "$data"/*.bad >/dev/null 2>&1 && fail "round $round: a world file was moved aside as damaged"
  edits=$(edits_of "$file") || fail "round $round: the world file does not read whole"
  [ "$edits" -ge "$last" ] || fail "round $round: $edits edits, fewer than the $last saved before"
  last=$edits
done
[ "$last" -ge 1 ] || fail "no autosave ever held an edit"
echo "20 kills survived; the last autosave held $last edits"
