#!/usr/bin/env bash
# Two machines on a LAN, each a network namespace of its own joined by a veth pair, each
# running the real program on a virtual display of its own with SDL's disk audio driver.
# The host opens a world; the guest lists it in its LAN row, joins with a click on the
# tile and sees the host's player; the host sees the guest. A 440 Hz tone fed to the
# guest's microphone comes out of the host's speaker at that pitch, and the delay from
# the microphone to the speaker is measured. The guest digs the ground in front of it and
# sends a chat line, which shows on the host; the guest leaves and the host's view no
# longer shows it. Three headless guests then fill the world: the guest's click on the
# tile shows "EZ A VILÁG MÁR MEGTELT." and a fourth headless guest is turned away as the
# world is full. Last the host leaves, and its world file holds the guest's dig.
# Captures of both windows are kept in the output folder.
# Usage: xvfb_lan_test.sh <quarvelle binary> <lan_guest binary> <output folder>
# Exits 77 (skipped) when network namespaces or a veth pair cannot be made here.
set -euo pipefail
game=$1
lan_guest=$2
out=$3
mkdir -p "$out"
here=$(dirname "$0")
XVFB_MANY=1
source "$here/xvfb_common.sh"
source "$here/xvfb_lan_pair.sh"
lan_pair

# --- Two data folders: one world on the host; voice chat on in both; purple clothes
# (shirt 4, trousers 5) that no terrain shares, so each can find the other on its screen.
LOOK=$((1 | 4 << 8 | 5 << 12))
mkdir -p "$tmp/host/data/Quarvelle" "$tmp/guest/data/Quarvelle"
printf 'master_volume=1\nmusic_volume=0\neffect_volume=0\nsensitivity=1\nvoice_chat=true\nlook=%s\n' "$LOOK" \
  >"$tmp/host/data/Quarvelle/config.txt"
printf 'master_volume=1\nmusic_volume=0\neffect_volume=0\nsensitivity=1\nvoice_chat=true\nlook=%s\n' "$LOOK" \
  >"$tmp/guest/data/Quarvelle/config.txt"
SEED=20260901
echo "0,$SEED,peaceful" >"$tmp/host/data/Quarvelle/worlds.txt"

# The guest's microphone: a pipe fed at the wall clock's pace; the host's hears silence.
mkfifo "$tmp/guest_mic"
# A long tone: at a frame a second the voice reaches the host in scraps, and the pitch
# wants a fifth of a second of it.
"$xvfb_python" "$lan_tools" feed "$tmp/guest_mic" "$tmp/tone_go" "$tmp/feed.log" 120 &
lan_helpers+=($!)

shot_of() { capture "$@"; }
purple_in() { python3 "$lan_tools" count "$1" 0 80 1280 560 purple; }
# Purple pixels in a capture: at least $2 (set as $purple for the message).
purple_at_least() {
  purple=$(purple_in "$2")
  [ "$purple" -ge "$1" ]
}
purple_at_most() {
  purple=$(purple_in "$2")
  [ "$purple" -le "$1" ]
}
# mouse_by NAME DX DY: the copy's mouse moved by (DX, DY) pixels, in steps of 33 at most,
# as a hand moves it. The X pointer stops at the screen's edge, and the motion the game
# reads stops with it; on Linux the pointer roams under a captured mouse (Wine holds it
# at the centre), so before a step would cross an edge it is put back in the middle, as
# a hand lifts the mouse.
mouse_by() {
  local name=$1 dx=$2 dy=$3 sx sy px py
  while [ "$dx" -ne 0 ] || [ "$dy" -ne 0 ]; do
    sx=$((dx > 33 ? 33 : dx < -33 ? -33 : dx))
    sy=$((dy > 33 ? 33 : dy < -33 ? -33 : dy))
    read -r px py _ < <(on "$name" xdotool getmouselocation)
    px=${px#x:}
    py=${py#y:}
    if ((px + sx < 1 || px + sx > 1278 || py + sy < 1 || py + sy > 718)); then
      x11 "$name" move 640 360 || fail "moving the $name's pointer failed"
    fi
    on "$name" xdotool mousemove_relative -- "$sx" "$sy"
    dx=$((dx - sx))
    dy=$((dy - sy))
  done
}
# At sensitivity 1 the view turns 0.0048 rad a pixel: half a turn is 654 px, a whole one
# 1309, and the pitch limit (1.54 rad) 321 px from level.
HALF_TURN_PX=660
STEP_PX=33
# level_view NAME DOWN_PX: the view set level against the pitch limit (up as far as it
# goes, from straight down too, then back down), then DOWN_PX pixels below level,
# wherever it looked before.
level_view() {
  mouse_by "$1" 0 -700
  mouse_by "$1" 0 $((321 + $2))
}
# look_round NAME FILE AT_LEAST DOWN_PX WHAT: waits for at least AT_LEAST purple pixels in
# the copy's view, captured to FILE (sets $purple). Where the other player should be, it
# is given 30 s to show; then the view is levelled (DOWN_PX below level) and turned in
# steps, again for whole turns, as a player looks round for a friend, until WHAT's
# deadline. Under Wine, the mouse captured within moments of a click (a world that opens
# at once) can bring one motion as long as the pointer's place on the screen, measured
# from its corner: the view is then turned and tipped to the ground before the test has
# moved it, and only a look round finds the other again.
look_round() {
  local name=$1 file=$2 at_least=$3 down=$4 what=$5 steps=0
  local deadline=$((SECONDS + XVFB_WAIT_SECONDS))
  capture_within "$name" "$file" 30 purple_at_least "$at_least" && return 0
  echo "the $name: not seen ahead (${purple:-no} purple pixels); looking round"
  while [ $SECONDS -lt $deadline ]; do
    if [ $((steps % 40)) -eq 0 ]; then level_view "$name" "$down"; fi
    mouse_by "$name" $STEP_PX 0
    steps=$((steps + 1))
    wait_frames "$name" 2
    if capture "$name" "$file" && purple_at_least "$at_least" "$file"; then
      echo "the $name: seen $((steps * STEP_PX)) px further round"
      return 0
    fi
  done
  fail "$what: not seen within $XVFB_WAIT_SECONDS s of looking round, $((steps * STEP_PX)) px (last capture $file)"
}
# A copy's world view: its hotbar, then terrain.
wait_for_world() {
  wait_for_pixel "$1" "${hud[hotbar_frame]}" "$HOTBAR_GOLD" "$XVFB_WAIT_SECONDS" "the $1's world"
  wait_for_capture "$1" "$2" "$XVFB_WAIT_SECONDS" "the $1's world terrain" world_shows
}
wait_for_tile() {
  wait_for_pixel "$1" "${hud[lan_tile_left_edge]}" "$TILE_BLUE" "$XVFB_WAIT_SECONDS" "$2 (left edge)"
  wait_for_pixel "$1" "${hud[lan_tile_right_edge]}" "$TILE_BLUE" "$XVFB_WAIT_SECONDS" "$2 (right edge)"
}
# The title comes at once; with a world file named, its last save is waited for too.
leave_world_of() {
  local stamp
  [ -z "${2:-}" ] || stamp=$(file_stamp "$2")
  hold_key -n "$1" Escape
  click_in "$1" ${hud[pause_leave]}
  wait_for_title "$1"
  [ -z "${2:-}" ] || wait_for_file_change "$2" "$stamp" "$XVFB_SAVE_SECONDS" "the world file left by $1"
}
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
# Broken, not slow: the listing goal (about a second) is measured by bench/lan_listing.sh.
LISTED_BROKEN_SECONDS=30

open_display host
open_display guest
mic_of[guest]="$tmp/guest_mic"
start_game_as host

# --- A first visit writes the host's world file at the spawn; the host is then moved four
# blocks behind it (+z, still facing -z, onto the ledge there, looking down at the spawn),
# so that it looks at the spot where a guest appears and the guest can see it.
click_in host ${hud[first_card]}
wait_for_world host "$tmp/host_now.png"
world_file="$tmp/host/data/Quarvelle/world_$SEED.dat"
leave_world_of host "$world_file"
[ -s "$world_file" ] || fail "leaving the world wrote no world file"
python3 "$here/world_file.py" move "$world_file" 0 0.5 4 -0.45
start_game_as guest

# --- The host opens its world again; the guest's LAN row lists it.
python3 "$lan_tools" listed "${display_of[host]}" "${window_of[host]}" "${display_of[guest]}" "${window_of[guest]}" \
  $((XVFB_WAIT_SECONDS + LISTED_BROKEN_SECONDS)) "$tmp/listed.ready" >"$tmp/listed.out" &
listed_pid=$!
lan_helpers+=("$listed_pid")
deadline=$((SECONDS + XVFB_WAIT_SECONDS))
until [ -e "$tmp/listed.ready" ]; do
  [ $SECONDS -lt $deadline ] || fail "the window watch did not start"
  kill -0 "$listed_pid" 2>/dev/null || fail "the window watch ended: $(cat "$tmp/listed.out")"
  sleep 0.05
done
clicked=$(python3 -c 'import time; print(time.monotonic())')
click_in host ${hud[first_card]}
wait "$listed_pid" || fail "watching the windows failed: $(cat "$tmp/listed.out")"
read -r _ host_seen _ tile_seen <"$tmp/listed.out"
shot_of host "$out/lan_host_world.png"
shot_of guest "$out/lan_guest_title.png"
[ "$host_seen" != none ] || fail "the host never entered its world"
[ "$tile_seen" != none ] || fail "the guest's LAN row never listed the host's world"
listed_after=$(elapsed "$host_seen" "$tile_seen")
listed_after_click=$(elapsed "$clicked" "$tile_seen")
echo "listing delay: ${listed_after} s after the host's world showed (${listed_after_click} s after the click)"
awk -v d="$listed_after" -v broken=$LISTED_BROKEN_SECONDS 'BEGIN { exit !(d < broken) }' ||
  fail "the world was listed $listed_after s after the host entered it: the listing is broken"
# Under Wine the listening socket is held by Wine's server, not by the program.
port=$(in_host ss -Htlnp | awk '/quarvelle|wineserver/ { n = split($4, a, ":"); print a[n]; exit }')
[ -n "$port" ] || fail "the host has no TCP listener"

shot_of host "$tmp/host_alone.png"
alone=$(purple_in "$tmp/host_alone.png")

# --- The guest joins with a click on the tile, turns round and sees the host.
# The game gives a joining hand-shake three seconds, which a host drawing a frame every
# few seconds can miss without being broken: the guest then stays on the title screen and
# the player clicks again, as the test does, a few times.
click_until_world guest 3 60 ${hud[lan_tile]} || true
wait_for_world guest "$tmp/guest_now.png"
# Levelled first, for the reason look_round gives; the host looks down at the spawn from
# 0.45 rad (94 px) below level, where world_file.py put it.
level_view guest 0
mouse_by guest $HALF_TURN_PX 0
look_round guest "$out/lan_guest_sees_host.png" 300 0 "the host's player on the guest's screen (purple pixels)"
seen_by_guest=$purple
look_round host "$out/lan_host_sees_guest.png" $((alone + 300)) 94 \
  "the guest on the host's screen ($alone purple pixels before the join)"
seen_by_host=$purple

# --- Voice: the tone into the guest's microphone, out of the host's speaker.
"$xvfb_python" "$lan_tools" watch "$tmp/host/audio.raw" "$tmp/watch_stop" "$tmp/watch.log" &
lan_helpers+=($!)
watch_pid=$!
wait_for_file "$tmp/watch.log" "$XVFB_WAIT_SECONDS" "the speaker watch"
touch "$tmp/tone_go"
# Analysed again as the speaker file grows, until the tone has come out of it whole: on a
# loaded machine it arrives late and in pieces.
heard() {
  voice=$(python3 "$lan_tools" analyse "$tmp/host/audio.raw" "$tmp/watch.log" "$tmp/feed.log") || return 1
  read -r _ pitch _ _ _ _ _ delay_ms _ _ <<<"$voice"
  [ "$pitch" -ge 430 ] && [ "$pitch" -le 450 ]
}
deadline=$((SECONDS + XVFB_WAIT_SECONDS))
until heard; do
  [ $SECONDS -lt $deadline ] || fail "the host never heard the 440 Hz tone whole: $voice"
  sleep 1
done
touch "$tmp/watch_stop"
wait "$watch_pid" || true
shot_of host "$out/lan_host_voice.png"
echo "voice delay: microphone to speaker ${delay_ms} ms"

# --- The guest digs the ground in front of it and says something in the chat.
shot_of host "$tmp/host_before_chat.png"
for _ in $(seq 8); do on guest xdotool mousemove_relative -- 0 20; done
wait_frames guest 2
# Held until the host's autosave holds the guest's dig: at a low frame rate the game's
# time runs slower than the wall clock's. The blocks then show in the guest's hotbar.
shot_of guest "$tmp/guest_dig.png"
hotbar_items_of "$tmp/guest_dig.png" "$tmp/guest_items_before.png"
host_edits=$(python3 "$here/world_file.py" count "$world_file")
press_button guest 1 down
wait_for_edits "$world_file" "$host_edits" "$XVFB_SAVE_SECONDS" "the guest's dig in the host's autosave" >/dev/null
press_button guest 1 up
wait_for_capture guest "$tmp/guest_dig.png" "$XVFB_WAIT_SECONDS" "the guest's dug block in its hotbar" \
  hotbar_items_differ "$tmp/guest_items_before.png"
hold_key -n guest t
on guest xdotool type --delay 60 szia
hold_key -n guest Return
shot_of guest "$out/lan_guest_chat.png"
before=$(python3 "$lan_tools" count "$tmp/host_before_chat.png" 44 576 160 22 white)
chat_shows() {
  after=$(python3 "$lan_tools" count "$1" 44 576 160 22 white)
  [ "$after" -ge $((before + 25)) ]
}
wait_for_capture host "$out/lan_host_chat.png" "$XVFB_WAIT_SECONDS" \
  "the guest's chat line on the host ($before white pixels before)" chat_shows
present=$(purple_in "$out/lan_host_chat.png")
[ "$present" -ge $((alone + 300)) ] || fail "the host lost sight of the guest before it left ($present purple pixels)"

# --- The guest leaves; the host no longer shows it.
leave_world_of guest
wait_for_capture host "$out/lan_host_guest_gone.png" "$XVFB_WAIT_SECONDS" \
  "the guest gone from the host's screen ($alone purple pixels before the join)" purple_at_most $((alone + 60))

# --- Three headless guests fill the world; the guest's click is turned away.
headless() {
  local n=$1
  # The background start empties its output file only when it runs, which can be after
  # the wait below has read the last attempt's "failed" there: the try would then end
  # at once, on an old line or on the empty file. Gone first, the file holds only this
  # attempt's lines.
  rm -f "$tmp/headless$n.out" "$tmp/headless$n.err"
  nsenter --net="/proc/$guest_ns/ns/net" "$lan_guest" "$HOST_IP" "$port" >"$tmp/headless$n.out" 2>"$tmp/headless$n.err" &
  lan_helpers+=($!)
  eval "headless_pid$n=\$!"
}
# A headless guest gives up a hand-shake that takes the host more than its three seconds
# ("failed"): at a frame every few seconds the host can be that slow without being broken,
# so such a guest tries again, a few times.
ATTEMPTS=5
# The guest's copy stands for a second machine, and only waits on its title screen while
# they join: it is stopped meanwhile, so that on one CPU its drawing does not stretch the
# host's frames past the three seconds a hand-shake is given (seen beside a busy loop).
kill -STOP "${pid_of[guest]}"
for n in 1 2 3; do
  for attempt in $(seq $ATTEMPTS); do
    headless $n
    deadline=$((SECONDS + XVFB_WAIT_SECONDS))
    until grep -qE '^(joined|rejected|failed)' "$tmp/headless$n.out" 2>/dev/null; do
      [ $SECONDS -lt $deadline ] || break
      sleep 0.05
    done
    grep -qx 'failed' "$tmp/headless$n.out" || break
  done
  grep -q '^joined' "$tmp/headless$n.out" || fail "headless guest $n did not join: $(cat "$tmp/headless$n.out")"
done
kill -CONT "${pid_of[guest]}"
wait_for_tile guest "the host's world still in the guest's LAN row"
# "EZ A VILÁG MÁR MEGTELT." where draw_toast puts it: its white letters span the line.
read -r toast_x toast_y toast_w toast_h <<<"${hud[toast_full_text]}"
toast_shows() {
  read -r first last < <(python3 "$lan_tools" extent "$1" $((toast_x - 80)) "$toast_y" $((toast_w + 160)) "$toast_h")
  [ "$first" != none ] && [ "$first" -ge $((toast_x - 3)) ] && [ "$first" -le $((toast_x + 4)) ] &&
    [ "$last" -ge $((toast_x + toast_w - 20)) ] && [ "$last" -le $((toast_x + toast_w + 4)) ]
}
first=none last=none
# The guest's hand-shake has the same three seconds as a headless guest's: at a frame every
# few seconds it can end in "NEM SIKERÜLT CSATLAKOZNI." instead, and a four-second toast can
# pass between two captures. Then the tile is clicked again; the host says "full" each time.
full_toast=false
for attempt in $(seq $ATTEMPTS); do
  click_in guest ${hud[lan_tile]}
  if capture_within guest "$out/lan_guest_world_full.png" 60 toast_shows; then
    full_toast=true
    break
  fi
  echo "no world-full toast within 60 s of click $attempt; clicking the tile again"
done
$full_toast || fail "the world-full toast on the guest: not seen after $ATTEMPTS clicks (last capture $out/lan_guest_world_full.png)"
for attempt in $(seq $ATTEMPTS); do
  in_guest "$lan_guest" "$HOST_IP" "$port" >"$tmp/headless4.out" 2>"$tmp/headless4.err" && fail "a fourth guest was let in"
  grep -qx 'failed' "$tmp/headless4.out" || break
done
grep -qx 'rejected 2' "$tmp/headless4.out" || fail "the fourth guest was not turned away as full: $(cat "$tmp/headless4.out")"
for n in 1 2 3; do
  eval "pid=\$headless_pid$n"
  kill -TERM "$pid"
  wait "$pid" || fail "headless guest $n ended badly: $(cat "$tmp/headless$n.out")"
done

# --- The host leaves: its world file holds the guest's dig near the spawn column (5, 10).
leave_world_of host "$world_file"
dug=$(python3 "$here/world_file.py" dug "$world_file" 5 10 6)
[ "$dug" -ge 1 ] || fail "the host's world file holds no dug block near the spawn"

click_in host ${hud[quit]}
wait_exit host "$XVFB_WAIT_SECONDS" "the quit button"
click_in guest ${hud[quit]}
wait_exit guest "$XVFB_WAIT_SECONDS" "the quit button"
echo "LAN: listed ${listed_after} s after the host's world showed (${listed_after_click} s after the click); guest saw ${seen_by_guest}, host saw ${seen_by_host}" \
  "purple pixels (${alone} alone); voice ${pitch} Hz, microphone to speaker ${delay_ms} ms; ${dug} dug blocks saved" \
  "by the host; captures in $out/lan_*.png"
