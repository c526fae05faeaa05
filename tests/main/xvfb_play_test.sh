#!/usr/bin/env bash
# A new player on a virtual X display: creates a world on the title screen, enters it,
# walks forward, digs the block in front, opens and closes the bag and leaves through the
# pause menu; then checks worlds.txt and the world file, starts the game again, opens the
# same world and checks that the player stands where it was left. Keeps a PNG of the world
# view with the HUD and checks the hotbar's selected frame where the layout puts it.
# Usage: xvfb_play_test.sh <quarvelle binary> <output folder>
set -euo pipefail
game=$1
out=$2
mkdir -p "$out"
here=$(dirname "$0")
source "$here/xvfb_common.sh"
world() { python3 "$here/world_file.py" "$@"; }

# Enters the first world and waits until its view and HUD show.
enter_world() {
  click_at ${hud[first_card]}
  wait_for_pixel game "${hud[hotbar_frame]}" "$HOTBAR_GOLD" "$XVFB_WAIT_SECONDS" "the world's hotbar"
  wait_for_capture game "$1" "$XVFB_WAIT_SECONDS" "the world's terrain" world_shows
}

# Leaves through the pause menu and waits for the title screen, then for the world file:
# the title comes at once, the last save is written meanwhile.
leave_world() {
  local stamp
  stamp=$(file_stamp "$world_file")
  hold_key Escape
  click_at ${hud[pause_leave]}
  wait_for_title game
  wait_for_file_change "$world_file" "$stamp" "$XVFB_SAVE_SECONDS" "leaving did not write the world file"
}


# --- First run: make a world and play a little.
start_game
click_at ${hud[new_world]}
wait_for_file "$data/worlds.txt" "$XVFB_WAIT_SECONDS" "the new world"
lines=$(grep -c . "$data/worlds.txt")
[ "$lines" -eq 1 ] || fail "worlds.txt holds $lines lines"
shot="$out/xvfb_play.png"
enter_world "$shot"
hold_key w 1.2
# Look down at the ground in front and dig it: half-way down (360 px at the default
# sensitivity, about 45 degrees), so the dug cell lies ahead of the feet. Straight down, a
# walk that happened to end with the whole body over one cell dropped the player into its
# own hole to dig on down a shaft, and the second run then opened on a view down that
# shaft, too dark and even to tell from a world that never appeared.
for _ in $(seq 9); do xdotool mousemove_relative -- 0 40; done
wait_frames game 2
# Held until an autosave holds the dug block: the game advances at most 0.1 s a frame, so
# on a busy machine, where a software-rendered frame takes longer, a block and the ten
# seconds to the next autosave take far longer than their time. (The hotbar cannot tell:
# its slots are translucent, and the world moving behind them changes them too.) The
# blocks then show there.
seed=$(awk -F, '{print $2}' "$data/worlds.txt" | head -n1)
world_file="$data/world_$seed.dat"
capture game "$tmp/held.png"
hotbar_items_of "$tmp/held.png" "$tmp/items_before.png"
press_button game 1 down
wait_for_edits "$world_file" 0 "$XVFB_SAVE_SECONDS" "the dug block in an autosave" >/dev/null
press_button game 1 up
wait_for_capture game "$tmp/held.png" "$XVFB_WAIT_SECONDS" "the dug block in the hotbar" \
  hotbar_items_differ "$tmp/items_before.png"
# The bag hides the hotbar; closed again, the selected slot's gold frame shows where
# draw_hud puts it.
hold_key e
wait_for_pixel game "${hud[hotbar_frame]}" "not ($HOTBAR_GOLD)" "$XVFB_WAIT_SECONDS" "the bag over the hotbar"
hold_key e
wait_for_pixel game "${hud[hotbar_frame]}" "$HOTBAR_GOLD" "$XVFB_WAIT_SECONDS" "the gold hotbar frame after the bag"
capture game "$shot"
leave_world
[ "$(ls "$data"/world_*.dat)" = "$world_file" ] || fail "world files: $(ls "$data")"
first=$(world feet "$world_file")
edits=$(world count "$world_file")
[ "$edits" -ge 1 ] || fail "the dug block is not in the world file ($edits edits)"
close_window game
wait_exit game "$XVFB_WAIT_SECONDS" "closing the title screen"

# --- Second run: the same world opens where it was left.
start_game
enter_world "$tmp/second.png"
leave_world
second=$(world feet "$world_file")
awk -v a="$first" -v b="$second" 'BEGIN {
  split(a, p, " "); split(b, q, " ")
  dx = p[1] - q[1]; dy = p[2] - q[2]; dz = p[3] - q[3]
  exit !(dx * dx < 0.0025 && dz * dz < 0.0025 && dy * dy < 0.36)
}' || fail "left at ($first), back at ($second)"
click_at ${hud[quit]}
wait_exit game "$XVFB_WAIT_SECONDS" "the quit button"
echo "played: left at ($first) with $edits edits, found at ($second); view in $shot"
