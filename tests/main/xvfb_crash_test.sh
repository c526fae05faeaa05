#!/usr/bin/env bash
# Crash safety: the real program is killed with SIGKILL at random moments of play, 20
# times, across autosaves. After each kill the world file must still read whole, and it
# must hold at least the edits of the autosave before (digging only adds edits).
# Usage: xvfb_crash_test.sh <quarvelle binary>
set -euo pipefail
game=$1
tmp=$(mktemp -d)
xvfb_pid=""
game_pid=""
cleanup() {
  if [ -n "$game_pid" ]; then kill -9 "$game_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$tmp/display")"
data="$tmp/data/Quarvelle"

start_game() {
  APPDATA="$tmp/data" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$tmp/audio.raw" "$game" >"$tmp/game.log" 2>&1 &
  game_pid=$!
  window=""
  for _ in $(seq 300); do
    window=$(xdotool search --name '^Quarvelle$' 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || fail "no window named Quarvelle"
  sleep 1.5
}
click_at() {
  xdotool mousemove --window "$window" "$1" "$2"
  sleep 0.3
  xdotool click 1
  sleep 0.5
}
# Reads the whole world file; prints its edit count, or fails on a torn or damaged file.
edits_of() {
  python3 - "$1" <<'PY'
import struct, sys
b = open(sys.argv[1], "rb").read()
assert b[:4] == b"QVND" and b[4] in (1, 2, 3), "bad header"
at = 38
for _ in range(41):
    (item,) = struct.unpack_from("<H", b, at)
    at += 2 if item == 0xFFFF else 6
at += 1 + 17 * b[at]
(edits,) = struct.unpack_from("<I", b, at)
at += 4 + 13 * edits
at += 1 + 20 * b[at]
assert at <= len(b), "file ends early"
print(edits)
PY
}

start_game
click_at 640 455  # "ÚJ VILÁG"
kill -9 "$game_pid"; wait "$game_pid" 2>/dev/null || true; game_pid=""
last=0
for round in $(seq 20); do
  start_game
  click_at 496 280  # the first world's card
  sleep 2
  for _ in $(seq 20); do xdotool mousemove_relative -- 0 40; sleep 0.02; done
  xdotool mousedown 1
  sleep "$(awk -v r="$RANDOM" 'BEGIN { printf "%.2f", 3 + 11 * r / 32767 }')"
  kill -9 "$game_pid"; wait "$game_pid" 2>/dev/null || true; game_pid=""
  xdotool mouseup 1 || true
  file=$(ls "$data"/world_*.dat 2>/dev/null | head -n1 || true)
  [ -n "$file" ] || continue  # killed before the first autosave of this world
  ls "$data"/*.bad >/dev/null 2>&1 && fail "round $round: a world file was moved aside as damaged"
  edits=$(edits_of "$file") || fail "round $round: the world file does not read whole"
  [ "$edits" -ge "$last" ] || fail "round $round: $edits edits, fewer than the $last saved before"
  last=$edits
done
[ "$last" -ge 1 ] || fail "no autosave ever held an edit"
echo "20 kills survived; the last autosave held $last edits"
