#!/usr/bin/env bash
# The real program on a virtual X display: it opens its 1280 x 720 window on the title
# world (sky and terrain, not a black frame), and ends with status 0 both when the window
# manager asks it to close and when the title screen's quit button is clicked.
# Usage: xvfb_title_test.sh <quarvelle binary> <output folder>
set -euo pipefail
game=$1
out=$2
mkdir -p "$out"
source "$(dirname "$0")/xvfb_common.sh"

# Terrain under the sky in the lower part of the title view (the first frames stream the
# world in).
title_world_shows() {
  local green
  green=$(convert "$1" -crop 1280x300+0+420 +repage -scale 160x38! -fx '(g>r && g>b && g>0.08)?1:0' \
    -format '%[fx:mean]' info:)
  awk -v g="$green" 'BEGIN { exit !(g > 0.15) }'
}

# --- First run: capture the title world, then close the window.
start_game
shot="$out/xvfb_title.png"
wait_for_capture game "$shot" "$XVFB_WAIT_SECONDS" "the title world" title_world_shows
size=$(identify -format '%wx%h' "$shot")
[ "$size" = "1280x720" ] || fail "window is $size, not 1280x720"
# The sky at the top edge, clear of the title text: bright enough and blue at least as
# strong as red, as every sky colour of the day is.
read -r r g b < <(mean_rgb "$shot" 40x6+620+2)
[ "$b" -ge 60 ] && [ "$b" -ge "$r" ] || fail "top edge is ($r, $g, $b), not sky"
mean=$(convert "$shot" -colorspace Gray -format '%[fx:mean]' info:)
awk -v m="$mean" 'BEGIN { exit !(m > 0.08) }' || fail "the frame is black (mean $mean)"
[ -s "$data/worlds.txt" ] && fail "the title screen wrote a world list"
close_window game
wait_exit game "$XVFB_WAIT_SECONDS" "the close request"

# --- Second run: the quit button ("KILÉPÉS", top left) ends the program too.
start_game
wait_for_capture game "$tmp/second.png" "$XVFB_WAIT_SECONDS" "the title world again" title_world_shows
click_at ${hud[quit]}
wait_exit game "$XVFB_WAIT_SECONDS" "the quit button"
echo "title world captured in $shot ($size, sky $r $g $b)"
