#!/usr/bin/env bash
# Two copies of the game on one data folder, as a second double-click makes them, on one
# virtual display: the second says on its title that the game already runs, though the
# old lock file's name was meddled with, and a click on the world card there opens
# nothing and writes nothing. A kill -9 of the first frees the folder: the second's next
# click opens the world, and after a kill -9 of that one a new start shows no banner and
# opens the world too. Keeps the second copy's title with its banner as a PNG.
# Usage: xvfb_second_copy_test.sh <quarvelle binary> <output folder>
set -euo pipefail
game=$1
out=$2
mkdir -p "$out"
XVFB_MANY=1
source "$(dirname "$0")/xvfb_common.sh"

shared="$tmp/shared"
mkdir -p "$shared/Quarvelle"
data="$shared/Quarvelle"
printf '0,111,peaceful\n' >"$data/worlds.txt"
open_display first
for name in first second third; do
  display_of[$name]=${display_of[first]}
  extra_env_of[$name]="APPDATA=$shared"  # after the harness' own, so it wins
done

# The width of the banner's text in a capture, or 0: from the first to the last column of
# its line holding the text's bluish white (grey tools and sky are not that white).
banner_text_width() {
  local y
  read -r _ y _ _ <<<"${hud[toast_folder_in_use_text]}"
  convert "$1" -crop "1280x14+0+$y" +repage -fx 'r>0.9&&g>0.9&&b>0.92&&abs(r-g)<0.03' -colorspace Gray \
    -scale 1280x1! -depth 8 txt:- |
    awk -F'[,:( ]+' 'NR > 1 && $4 + 0 > 0 { if (first == "") first = $1; last = $1 }
                     END { print (first == "" ? 0 : last - first + 1) }'
}
read -r _ _ banner_width _ <<<"${hud[toast_folder_in_use_text]}"
banner_shows() {
  local width
  width=$(banner_text_width "$1")
  [ "$width" -ge $((banner_width - 14)) ] && [ "$width" -le $((banner_width + 14)) ]
}

# A folder at the lock file's name from the start (on Windows it is put aside).
mkdir "$data/in_use.lock"
# The copy's window on top of the other's (the last one mapped) takes the clicks.
start_game_as first
wait_for_title first
# What a file manager can do to the lock file's name while the first copy holds the folder
# loses it nothing: the file deleted, and a folder put in its place. (Under Wine a delete
# from outside it goes past the rules Windows keeps, so the Wine run leaves this out: its
# base tests delete from inside.)
if [ -z "${XVFB_KEEP_LOCK_FILE:-}" ]; then
  rm -rf "$data/in_use.lock"
  mkdir "$data/in_use.lock"
fi

# --- The second copy: its title says the game runs already.
start_game_as second
wait_for_capture second "$out/xvfb_second_copy_title.png" "$XVFB_WAIT_SECONDS" \
  "the second copy's banner on its title" banner_shows
wait_for_title second
worlds_stamp=$(file_stamp "$data/worlds.txt")

# A click on the world card: the banner again, and no world.
shot="$tmp/refused.png"
seen=""
for attempt in 1 2 3; do
  click_in second ${hud[first_card]}
  if capture_within second "$shot" 30 banner_shows; then seen=yes; break; fi
done
[ -n "$seen" ] || fail "no banner after three clicks on the world card in the second copy"
wait_frames second 5
! hotbar_shows second || fail "the second copy opened the world the first holds"
[ ! -e "$data/world_111.dat" ] || fail "a world file was written while the first copy held the folder"
[ "$(file_stamp "$data/worlds.txt")" = "$worlds_stamp" ] || fail "the second copy wrote the world list"
[ ! -e "$data/config.txt" ] || fail "a copy wrote config.txt"

# --- kill -9 of the first: the second's next click takes the folder and opens the world.
kill_game first
click_until_world second 3 "$XVFB_WAIT_SECONDS" ${hud[first_card]} ||
  fail "the second copy did not open the world once the first was killed"

# --- kill -9 of that one, in its world: a new start finds the folder free.
kill_game second
start_game_as third
shots=0
for _ in $(seq 6); do
  capture third "$tmp/third.png" && [ -s "$tmp/third.png" ] || continue
  ! banner_shows "$tmp/third.png" || fail "the start after the kill shows a banner ($tmp/third.png)"
  shots=$((shots + 1))
done
[ "$shots" -gt 0 ] || fail "no capture of the start after the kill"
wait_for_title third
click_until_world third 3 "$XVFB_WAIT_SECONDS" ${hud[first_card]} ||
  fail "the start after the kill did not open the world"
close_window third
wait_exit third "$XVFB_WAIT_SECONDS" "closing the window"
head -c 4 "$data/world_111.dat" | grep -q QVND || fail "closing the world did not save it"
echo "second copy: title with its banner in $out/xvfb_second_copy_title.png"
