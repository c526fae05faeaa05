#!/usr/bin/env bash
# The mouse as a player uses it, on a virtual X display where software-rendered frames
# come slowly: in a world whose file was given a workbench and eight cobblestone and
# whose player looks down at the floor in front, a quick
# right click (press and release at once, inside one frame) places the workbench, a
# second one opens its book, the wheel scrolls the book to the furnace row below the
# window's edge and a click crafts the furnace; then the master volume slider is grabbed
# and thrown far past its right end, and flicked to its left end with a press, a move and
# the release all inside one frame. Checks the world file (the workbench in place, the
# furnace in the inventory, the cobblestone spent) and config.txt (volume 1, then 0).
# Keeps the scrolled book as a PNG.
# Usage: xvfb_craft_test.sh <quarvelle binary> <output folder>
set -euo pipefail
game=$1
out=$2
mkdir -p "$out"
source "$(dirname "$0")/xvfb_common.sh"
world_py="$(dirname "$0")/world_file.py"

# Waits until the lower part of the window shows terrain (the first frames stream it in).
wait_for_world() { wait_for_capture game "$1" "$XVFB_WAIT_SECONDS" "the world" world_shows; }

# crop_of NAME GEOMETRY: the window now, cropped, into $tmp/NAME.png.
crop_of() {
  import -window "$window" "$tmp/full.png"
  convert "$tmp/full.png" -crop "$2" +repage "$tmp/$1.png"
}

# wait_change BEFORE GEOMETRY WHAT: polls the window until that part differs from the crop
# BEFORE, for a generous while; fails with WHAT otherwise.
wait_change() {
  local before=$1 geometry=$2 what=$3 changed
  for _ in $(seq 120); do
    crop_of now "$geometry"
    changed=$(compare -metric AE -fuzz 10% "$tmp/$before.png" "$tmp/now.png" null: 2>&1 || true)
    [ "${changed%% *}" -gt 20 ] 2>/dev/null && return 0
    sleep 0.25
  done
  fail "$what"
}

# The mean colour of a part of the window as "r g b", 0..255.
mean_of() {
  import -window "$window" "$tmp/mean.png"
  convert "$tmp/mean.png" -crop "$1" +repage -scale 1x1! -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]\n' info:
}

master_volume() { sed -n 's/^master_volume=//p' "$data/config.txt" 2>/dev/null || true; }
wait_volume() {
  for _ in $(seq 120); do
    awk -v v="$(master_volume)" -v lo="$1" -v hi="$2" 'BEGIN { exit !(v != "" && v + 0 >= lo && v + 0 <= hi) }' && return 0
    sleep 0.25
  done
  fail "master volume $(master_volume), wanted $1..$2: $3"
}

# The workbench book at 1280 x 720 shows 8 of its 17 lines in a panel at (181, 67),
# 918 x 586, with its scroll bar at x 1088..1094 over y 83..637. Scrolled to the end,
# the furnace (row 16, the first column's last line) is its bottom line at y 573..637.
FURNACE_ROW="297 603"
FURNACE_MARK="40x40+591+585"
# The master volume slider: track from x 679, 180 px long, its band y 141..175.
SLIDER_PRESS_X=719
SLIDER_Y=158
# Item ids of the world file: blocks from 256.
WORKBENCH_ID=284
FURNACE_ID=285
COBBLESTONE_ID=260

# --- First run: a new world, left at once, so its file exists.
start_game
wait_for_title game
click_at ${hud[new_world]}
wait_for_file "$data/worlds.txt" "$XVFB_WAIT_SECONDS" "the new world"
click_at ${hud[first_card]}
wait_for_world "$tmp/first.png"
hold_key Escape
click_at ${hud[pause_leave]}
# The title screen comes at once; the world file once leaving has saved the world.
wait_for_title game
world_file="$data/world_$(awk -F, '{print $2}' "$data/worlds.txt" | head -n1).dat"
wait_for_file "$world_file" "$XVFB_SAVE_SECONDS" "leaving wrote no world file"
click_at ${hud[quit]}
wait_exit game "$XVFB_WAIT_SECONDS" "the quit button"

# The workbench in hotbar slot 8 (selected), the furnace's cobblestone in slot 9.
python3 "$world_py" give "$world_file" 8 "$COBBLESTONE_ID" 8
python3 "$world_py" give "$world_file" 7 "$WORKBENCH_ID" 1
# Looking down at the ground ahead of the spawn point, where the workbench goes.
python3 "$world_py" look "$world_file" -0.8
edits_before=$(python3 "$world_py" placed "$world_file" 28)

# --- Second run.
start_game
wait_for_title game
click_at ${hud[first_card]}
wait_for_world "$tmp/second.png"
sleep 1
# The first click into the window captures the mouse (it never digs).
xdotool mousemove --window "$window" 640 360; sleep 0.3
xdotool click 1; sleep 0.5

# A quick right click: press and release with nothing between, far shorter than a frame.
# The selected slot 8 (56 px slots at a 62 px pitch from x 364, y 650) holds the one
# workbench until it is placed.
crop_of slot_before 56x56+798+650
xdotool click 3
wait_change slot_before 56x56+798+650 "a quick right click placed no workbench"

# Another quick one on the workbench now in front opens its book, which covers the view
# from x 181 on.
sleep 0.5
crop_of margin_before 10x400+185+120
xdotool click 3
wait_change margin_before 10x400+185+120 "the workbench book did not open"

# The wheel toward the player, more steps than the book has lines: it stops at the end.
xdotool mousemove --window "$window" 640 360; sleep 0.3
xdotool click --repeat 12 --delay 120 5
scrolled=""
for _ in $(seq 120); do
  read -r lo _ _ < <(mean_of 4x20+1089+610)
  read -r hi _ _ < <(mean_of 4x20+1089+90)
  # The bar's thumb is brighter than its track: at the end it covers the bottom only.
  if [ "$lo" -gt $((hi + 15)) ]; then scrolled=1; break; fi
  sleep 0.25
done
[ -n "$scrolled" ] || fail "the book did not scroll to its end (bar $hi at the top, $lo at the bottom)"
xdotool mousemove --window "$window" $FURNACE_ROW; sleep 0.5
import -window "$window" "$out/xvfb_craft_book.png"
crop_of mark_before "$FURNACE_MARK"
xdotool click 1
# Crafted: the cobblestone is spent, so the furnace row's mark fades.
wait_change mark_before "$FURNACE_MARK" "a click on the scrolled furnace row crafted nothing"
hold_key Escape

# --- The settings: grab the master volume and throw it far past the right end.
hold_key Escape
click_at ${hud[pause_settings]}
xdotool mousemove --window "$window" "$SLIDER_PRESS_X" "$SLIDER_Y"; sleep 0.5
xdotool mousedown 1
wait_volume 0.2 0.25 "the press on the slider"
xdotool mousemove --window "$window" 1270 600
wait_volume 1 1 "the slider thrown past its end while held"
xdotool mouseup 1
# One burst of X input: the game reads it between two frames, press and release alike.
xdotool mousemove --window "$window" "$SLIDER_PRESS_X" "$SLIDER_Y" mousedown 1 \
  mousemove --window "$window" 300 "$SLIDER_Y" mouseup 1
wait_volume 0 0 "a flick to the left end inside one frame"
stamp=$(file_stamp "$world_file")
hold_key Escape
click_at ${hud[pause_leave]}
wait_volume 0 0 "after leaving the settings"

# The world file, written on leaving while the title screen shows.
wait_for_title game
wait_for_file_change "$world_file" "$stamp" "$XVFB_SAVE_SECONDS" "leaving did not write the world file"
furnaces=$(python3 "$world_py" items "$world_file" "$FURNACE_ID")
cobble=$(python3 "$world_py" items "$world_file" "$COBBLESTONE_ID")
placed=$(python3 "$world_py" placed "$world_file" 28)
[ "$furnaces" -eq 1 ] || fail "$furnaces furnaces in the inventory"
[ "$cobble" -eq 0 ] || fail "$cobble cobblestone left after crafting"
[ "$placed" -eq $((edits_before + 1)) ] || fail "the workbench is not in the world file ($placed, before $edits_before)"
click_at ${hud[quit]}
wait_exit game "$XVFB_WAIT_SECONDS" "the quit button"
echo "crafted: the workbench placed and its book scrolled to the furnace ($out/xvfb_craft_book.png), volume $(master_volume)"
