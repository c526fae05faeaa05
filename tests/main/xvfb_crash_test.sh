#!/usr/bin/env bash
# Crash safety: the real program is killed with SIGKILL at random moments of play, 20
# times in all, across autosaves. After each kill the world file must still read whole,
# and it must hold at least the edits of the last autosave seen before (digging only adds
# edits).
# It runs the crash test's build of the game, whose autosave period is a second or two in
# place of ten, so a kill lands in a fresh period after a short dig; a few copies run side
# by side, each on a display and in a data folder of its own, each killed in turn.
# Usage: xvfb_crash_test.sh <quarvelle binary> [autosave period in seconds, default 10]
# XVFB_CRASH_COPIES (default 2) and XVFB_CRASH_KILLS (default 20) change the split.
set -euo pipefail
game=$1
AUTOSAVE_SECONDS=${2:-10}
here=$(dirname "$0")
XVFB_MANY=1
source "$here/xvfb_common.sh"
copies=${XVFB_CRASH_COPIES:-2}
kills=${XVFB_CRASH_KILLS:-20}
rounds=$(((kills + copies - 1) / copies))
# Reads the whole world file; prints its edit count, or fails on a torn or damaged file.
edits_of() { python3 "$here/world_file.py" count "$1"; }

# A copy's rounds: open its one world and dig down; once an autosave holds a block dug in
# this round, kill the game somewhere in the next autosave period (its write included).
play_and_kill() {
  local name=$1 seed=$2 dir save file last=0 seen edits round
  fail_logs_of=$name  # this copy's log alone when it fails
  dir=$(game_dir "$name")
  save="$dir/data/Quarvelle"
  mkdir -p "$save"
  echo "0,$seed,peaceful" >"$save/worlds.txt"
  # The nearest view a player can choose: each start generates the columns around the
  # player anew, and the fewer there are the more of the run goes to the kills.
  echo "view_distance=4" >"$save/config.txt"
  file="$save/world_$seed.dat"
  for round in $(seq "$rounds"); do
    start_game_as "$name"
    echo "${pid_of[$name]}" >"$dir/pid"
    # A click that a slow first frame of the title lets fall is clicked again, as a
    # player would (seen under Wine on two busy cores: the title stayed for 180 s).
    click_until_world "$name" 6 $((XVFB_WAIT_SECONDS / 6)) ${hud[first_card]} || true
    wait_for_pixel "$name" "${hud[hotbar_frame]}" "$HOTBAR_GOLD" 1 "$name round $round: the world"
    # Straight down, once: every later round opens on the saved view down the shaft.
    if [ "$round" -eq 1 ]; then
      for _ in $(seq 20); do on "$name" xdotool mousemove_relative -- 0 40; done
    fi
    press_button "$name" 1 down
    seen=$(wait_for_edits "$file" "$last" "$XVFB_SAVE_SECONDS" "$name round $round: a dug block saved")
    sleep "$(awk -v r="$RANDOM" -v p="$AUTOSAVE_SECONDS" 'BEGIN { printf "%.2f", (p + 0.5) * r / 32767 }')"
    kill_game "$name"
    ls "$save"/*.bad >/dev/null 2>&1 && fail "$name round $round: a world file was moved aside as damaged"
    edits=$(edits_of "$file") || fail "$name round $round: the world file does not read whole"
    [ "$edits" -ge "$seen" ] || fail "$name round $round: $edits edits, fewer than the $seen an autosave held"
    last=$edits
    echo "$name round $round: killed at $SECONDS s, $edits edits saved"
  done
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
