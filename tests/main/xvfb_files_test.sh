#!/usr/bin/env bash
# The player's files when something is wrong with them, on a virtual X display: a world
# list and a config.txt of random bytes are kept aside when the first new world is made
# and the first appearance change is saved; a config.txt with one Latin-1 comment keeps
# every setting through the next save; a world list with a Latin-1 mode word shows that
# world too, and "ÚJ VILÁG" keeps every world and the line no world came from in the file;
# a damaged world file is kept aside on opening, with its banner; a data folder made
# read-only while playing shows the failed-save banner, and once it is writable again
# leaving the world saves it. Keeps PNGs of the title and of both banners.
#
# The data folder is a small tmpfs of a private mount namespace (the script enters one of
# its own), so it can really be remounted read-only: a read-only folder of an ordinary file
# system stops nobody when the tests run as root. Exit 77 when no mount namespace can be had.
# Usage: xvfb_files_test.sh <quarvelle binary> <output folder>
set -euo pipefail
if [ -z "${QV_FILES_MOUNT_NS:-}" ]; then
  unshare --mount --propagation private true 2>/dev/null || { echo "no mount namespace here" >&2; exit 77; }
  exec env QV_FILES_MOUNT_NS=1 unshare --mount --propagation private "$0" "$@"
fi
game=$1
out=$2
mkdir -p "$out"
source "$(dirname "$0")/xvfb_common.sh"

mkdir -p "$tmp/data"
mount -t tmpfs -o size=64m,mode=0755 quarvelle_data "$tmp/data" || { echo "cannot mount a tmpfs" >&2; exit 77; }
unmount_data() { umount -l "$tmp/data" 2>/dev/null || true; }
cleanup_hook=unmount_data
mkdir -p "$data"

# How many card slots show a card: the card's flat grey face beside the world's icon,
# where the title world behind shows anything but that.
cards_shown() {
  local shot=$1 k n=0 mean spread x y w h
  for k in 0 1 2; do
    read -r x y w h <<<"${hud[card_face_$k]}"
    read -r mean spread < <(convert "$shot" -crop "${w}x$h+$x+$y" +repage -colorspace Gray \
      -format '%[fx:mean] %[fx:standard_deviation]\n' info:)
    awk -v m="$mean" -v s="$spread" 'BEGIN { exit !(m > 0.28 && m < 0.42 && s < 0.02) }' && n=$((n + 1))
  done
  echo "$n"
}

# The width of the banner's text in the window, or 0: from the first to the last column
# holding the text's bluish white in its 14 rows (grey tools and sky are not that white).
banner_text_width() {
  local y
  read -r _ y _ _ <<<"${hud[toast_damaged_text]}"  # every banner's text line
  convert "$1" -crop "1280x14+0+$y" +repage -fx 'r>0.9&&g>0.9&&b>0.92&&abs(r-g)<0.03' -colorspace Gray \
    -scale 1280x1! -depth 8 txt:- |
    awk -F'[,:( ]+' 'NR > 1 && $4 + 0 > 0 { if (first == "") first = $1; last = $1 }
                     END { print (first == "" ? 0 : last - first + 1) }'
}

# wait_banner NAME EXPECTED_WIDTH SECONDS: captures until a banner of about that text width
# shows, keeping the picture as $out/xvfb_files_NAME.png.
wait_banner() {
  local name=$1 want=$2 shot="$out/xvfb_files_$1.png" width=0
  local deadline=$((SECONDS + $3))
  while [ "$SECONDS" -lt "$deadline" ]; do
    import -window "$window" "$shot.part.png" 2>/dev/null || true
    if [ -s "$shot.part.png" ]; then
      width=$(banner_text_width "$shot.part.png")
      if [ "$width" -ge $((want - 14)) ] && [ "$width" -le $((want + 14)) ]; then
        mv "$shot.part.png" "$shot"
        return 0
      fi
    fi
    sleep 0.1
  done
  fail "no banner '$name' of text width $want (last $width)"
}

# The width of a banner's text line, as the game's font lays it out.
toast_text_width() {
  local w
  read -r _ _ w _ <<<"${hud[toast_$1_text]}"
  echo "$w"
}

wait_cards() {
  local want=$1 shot=$2 n=-1
  for _ in $(seq 120); do
    import -window "$window" "$shot" 2>/dev/null || true
    if [ -s "$shot" ]; then
      n=$(cards_shown "$shot")
      [ "$n" -eq "$want" ] && return 0
    fi
    sleep 0.25
  done
  fail "the title shows $n cards, not $want"
}

# change_look: the hat stepped on the appearance screen of the title, which saves config.txt.
change_look() {
  local stamp
  stamp=$(file_stamp "$data/config.txt")
  click_at ${hud[look_button]}
  click_at ${hud[look_hat_next]}
  wait_for_file_change "$data/config.txt" "$stamp" "$XVFB_WAIT_SECONDS" "the appearance changed"
  click_at ${hud[look_done]}
}

# --- A world list and settings that are nothing but noise: no card, and each is kept when
# the game first writes over it.
head -c 4096 /dev/urandom | tr '\n' ' ' >"$data/worlds.txt"
cp "$data/worlds.txt" "$tmp/noise.txt"
head -c 2048 /dev/urandom >"$data/config.txt"
cp "$data/config.txt" "$tmp/config_noise.txt"
start_game 2
wait_cards 0 "$tmp/title_noise.png"
change_look
cmp -s "$data/config.txt.bad" "$tmp/config_noise.txt" || fail "the noisy config.txt was not kept aside whole"
[ "$(grep -c = "$data/config.txt")" -eq 10 ] || fail "config.txt after the appearance change: $(cat "$data/config.txt")"
click_at ${hud[new_world]}
wait_for_file "$data/worlds.txt.bad" "$XVFB_WAIT_SECONDS" "the noisy world list kept aside"
cmp -s "$data/worlds.txt.bad" "$tmp/noise.txt" || fail "the noisy world list was not kept aside whole"
[ "$(grep -c . "$data/worlds.txt")" -eq 1 ] || fail "worlds.txt after the new world: $(cat "$data/worlds.txt")"
click_at ${hud[quit]}
wait_exit game "$XVFB_WAIT_SECONDS" "the quit button"

# --- A player's settings with a Latin-1 comment (as an editor set to Latin-1 writes
# "beállítások"): each one survives the next save, voice chat stays off.
rm -f "$data"/config.txt*
player_settings='master_volume=0.3
music_volume=0.1
effect_volume=0.5
sensitivity=0.7
view_distance=5
fullscreen=false
voice_chat=false
quick_msgs=false
text_chat=false'
{ printf '# be\xe1ll\xedt\xe1sok\n'; echo "$player_settings"; echo look=1; } >"$data/config.txt"

# --- A world whose mode word holds Latin-1 letters beside a good one and a line that names
# no world: both worlds show, and "ÚJ VILÁG" keeps every line in the file.
rm -f "$data"/worlds.txt*
printf '0,111,peaceful\n1,222,b\xe9k\xe9s\nmein Welt,9,adventure\n' >"$data/worlds.txt"
# The first world's file is damaged.
printf 'not a world, but the only copy' >"$data/world_111.dat"
start_game 2
wait_cards 2 "$out/xvfb_files_title.png"
change_look
[ "$(grep -v '^look=' "$data/config.txt")" = "$player_settings" ] ||
  fail "the settings changed when the appearance was saved: $(cat "$data/config.txt")"
! grep -qx 'look=1' "$data/config.txt" || fail "the appearance change was not saved: $(cat "$data/config.txt")"
[ ! -e "$data/config.txt.bad" ] || fail "a usable config.txt was put aside"
click_at ${hud[new_world]}
lines_of_worlds() { [ "$(grep -c . "$data/worlds.txt")" -eq "$1" ]; }
wait_until "$XVFB_WAIT_SECONDS" "three worlds and the other line in worlds.txt" lines_of_worlds 4
grep -qx '0,111,peaceful' "$data/worlds.txt" && grep -qx '1,222,peaceful' "$data/worlds.txt" &&
  grep -qx 'mein Welt,9,adventure' "$data/worlds.txt" ||
  fail "lines left worlds.txt: $(cat "$data/worlds.txt")"
[ ! -e "$data/worlds.txt.bad" ] || fail "a usable list was put aside"

# --- The damaged world file: kept aside, and the player is told.
click_at ${hud[first_card]}
wait_banner damaged "$(toast_text_width damaged)" 120
[ "$(cat "$data/world_111.dat.bad")" = "not a world, but the only copy" ] || fail "the damaged file was not kept aside"

# --- The data folder turns read-only while playing: the next autosave fails and says so.
mount -o remount,ro "$tmp/data" || fail "cannot remount the data folder read-only"
wait_banner save_failed "$(toast_text_width save_failed)" 240
mount -o remount,rw "$tmp/data" || fail "cannot remount the data folder writable"
hold_key Escape
click_at ${hud[pause_leave]}
# The title screen comes at once; the world is saved meanwhile, now that it can be.
wait_for_title game
saved_world() { head -c 4 "$data/world_111.dat" 2>/dev/null | grep -q QVND; }
wait_until "$XVFB_SAVE_SECONDS" "leaving did not save the world once it could" saved_world
[ "$(cat "$data/world_111.dat.bad")" = "not a world, but the only copy" ] || fail "the kept copy changed"
click_at ${hud[quit]}
wait_exit game "$XVFB_WAIT_SECONDS" "the quit button"
echo "files: title in $out/xvfb_files_title.png, banners in $out/xvfb_files_damaged.png and $out/xvfb_files_save_failed.png"
