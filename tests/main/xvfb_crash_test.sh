#!/usr/bin/env bash
# Crash safety: the real program is killed with SIGKILL at random moments of play, 20
# times in all, across autosaves. After each kill the world file must still read whole,
# and it must hold at least the edits of the autosave before (digging only adds edits).
# Several copies of the game run side by side, each on a display and in a data folder of
# its own, each killed in turn: the kills need the game's own ten-second autosave period,
# and side by side those periods overlap.
# Usage: xvfb_crash_test.sh <quarvelle binary>
# XVFB_CRASH_COPIES (default 5) and XVFB_CRASH_KILLS (default 20) change the split.
set -euo pipefail
game=$1
here=$(dirname "$0")
XVFB_MANY=1
source "$here/xvfb_common.sh"
copies=${XVFB_CRASH_COPIES:-5}
kills=${XVFB_CRASH_KILLS:-20}
rounds=$(((kills + copies - 1) / copies))
AUTOSAVE_SECONDS=10
# The game's clock advances at most 0.1 s a frame: at a frame a second on a loaded machine
# its ten seconds take a hundred. No save in this long is broken.
SAVE_BROKEN_SECONDS=400

# Reads the whole world file; prints its edit count, or fails on a torn or damaged file.
edits_of() { python3 "$here/world_file.py" count "$1"; }

# A copy's rounds: open its one world, dig, and once an autosave has been written while
# digging, kill the game somewhere in the next autosave period (its write included).
play_and_kill() {
  local name=$1 seed=$2 dir save file stamp last=0 edits round
  fail_logs_of=$name  # this copy's log alone when it fails
  dir=$(game_dir "$name")
  save="$dir/data/Quarvelle"
  mkdir -p "$save"
  echo "0,$seed,peaceful" >"$save/worlds.txt"
  file="$save/world_$seed.dat"
  for round in $(seq "$rounds"); do
    start_game_as "$name"
    echo "${pid_of[$name]}" >"$dir/pid"
    stamp=$(file_stamp "$file")
    click_in "$name" ${hud[first_card]}
    wait_for_pixel "$name" "${hud[hotbar_frame]}" "$HOTBAR_GOLD" "$XVFB_WAIT_SECONDS" "$name round $round: the world"
    for _ in $(seq 20); do on "$name" xdotool mousemove_relative -- 0 40; done
    press_button "$name" 1 down
    wait_for_file_change "$file" "$stamp" $SAVE_BROKEN_SECONDS "$name round $round: a save while digging"
    sleep "$(awk -v r="$RANDOM" -v p=$AUTOSAVE_SECONDS 'BEGIN { printf "%.2f", (p + 0.5) * r / 32767 }')"
    kill_game "$name"
    ls "$save"/*.bad >/dev/null 2>&1 && fail "$name round $round: a world file was moved aside as damaged"
    edits=$(edits_of "$file") || fail "$name round $round: the world file does not read whole"
    [ "$edits" -ge "$last" ] || fail "$name round $round: $edits edits, fewer than the $last saved before"
    last=$edits
    echo "$name round $round: killed at $SECONDS s, $edits edits saved"
  done
  [ "$last" -ge 1 ] || fail "$name: no autosave ever held an edit"
  echo "$last" >"$dir/edits"
}

workers=()
end_workers() {
  local pid f
  for pid in "${workers[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  for f in "$tmp"/*/pid; do [ -f "$f" ] && kill -9 "$(cat "$f")" 2>/dev/null || true; done
}
cleanup_hook=end_workers
for n in $(seq "$copies"); do open_display "copy$n"; done
for n in $(seq "$copies"); do
  play_and_kill "copy$n" $((20261216 + 7919 * n)) &
  workers+=($!)
done
failed=0
for pid in "${workers[@]}"; do wait "$pid" || failed=1; done
workers=()
[ "$failed" -eq 0 ] || exit 1
summary=""
for n in $(seq "$copies"); do summary+=" $(cat "$(game_dir "copy$n")/edits")"; done
echo "$((copies * rounds)) kills survived in $copies copies side by side; their last autosaves held$summary edits"
