#!/usr/bin/env bash
# A join that a slow host cannot freeze. Two machines, each a network namespace of its
# own joined by a veth pair: on one a scripted host announces a game and answers every
# Hello with a Welcome sent one byte every two seconds (46 s for the whole reply); on the
# other the real program lists the game in its LAN row and joins it with a click. While
# the hand-shake is under way the window keeps drawing; the join fails with the game's
# own "NEM SIKERÜLT CSATLAKOZNI." while the host is still sending, and the guest's end of
# the connection is closed then. A second join is under way when the window is closed:
# the game ends, with status 0, again before the host has sent its Welcome.
# Every check is an order of events (the host's notes on CLOCK_MONOTONIC against what the
# window showed), never a duration: the seconds are printed, as figures.
# Usage: xvfb_lan_slow_host_test.sh <quarvelle binary> <lan_slow_host binary> <output folder>
# Exits 77 (skipped) when network namespaces or a veth pair cannot be made here.
set -euo pipefail
game=$1
slow_host=$2
out=$3
mkdir -p "$out"
here=$(dirname "$0")
XVFB_MANY=1
source "$here/xvfb_common.sh"
source "$here/xvfb_lan_pair.sh"
lan_pair

PORT=47913
BYTE_MS=2000
nsenter --net="/proc/$host_ns/ns/net" "$slow_host" $PORT $BYTE_MS >"$tmp/slow_host.log" 2>&1 &
lan_helpers+=($!)
slow_pid=$!

now() { python3 -c 'import time; print(f"{time.monotonic():.3f}")'; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }
# note WHAT N: the time of the host's note, empty when it has not made it.
note() { awk -v w="$1" -v n="$2" '$1 == w && $3 == n { print $2; exit }' "$tmp/slow_host.log"; }
wait_note() {
  local deadline=$((SECONDS + $3))
  until [ -n "$(note "$1" "$2")" ]; do
    kill -0 "$slow_pid" 2>/dev/null || fail "the scripted host ended: $(cat "$tmp/slow_host.log")"
    [ $SECONDS -lt $deadline ] || fail "no '$1' of connection $2 from the scripted host within $3 s"
    sleep 0.05
  done
}
still_sending() { [ -z "$(note complete "$1")" ] || fail "$2: only after the host had sent its whole Welcome"; }

open_display guest
start_game_as guest
wait_for_pixel guest "${hud[lan_tile_left_edge]}" "$TILE_BLUE" "$XVFB_WAIT_SECONDS" "the scripted host's game in the LAN row"
shot_of() { capture "$@"; }

# --- The first join: the window draws on, then the join fails with the game's own words.
read -r toast_x toast_y toast_w toast_h <<<"${hud[toast_failed_text]}"
failed_toast_shows() {
  read -r first last < <(python3 "$lan_tools" extent "$1" $((toast_x - 80)) "$toast_y" $((toast_w + 160)) "$toast_h")
  [ "$first" != none ] && [ "$first" -ge $((toast_x - 3)) ] && [ "$first" -le $((toast_x + 4)) ] &&
    [ "$last" -ge $((toast_x + toast_w - 20)) ] && [ "$last" -le $((toast_x + toast_w + 4)) ]
}
clicked=$(now)
click_in guest ${hud[lan_tile]}
wait_note hello 1 "$XVFB_WAIT_SECONDS"
wait_frames guest 3
wait_for_title guest
shot_of guest "$out/slow_host_joining.png"
still_sending 1 "the window drew the title during the join"
wait_for_capture guest "$out/slow_host_join_failed.png" "$XVFB_WAIT_SECONDS" \
  "\"NEM SIKERÜLT CSATLAKOZNI.\" on the guest" failed_toast_shows
failed_at=$(now)
still_sending 1 "the failed join showed"
wait_note gone 1 "$XVFB_WAIT_SECONDS"
still_sending 1 "the guest ended its connection"
hotbar_shows guest && fail "the guest entered a world"
echo "first join: the guest closed its connection $(elapsed "$(note hello 1)" "$(note gone 1)") s after its Hello;" \
  "the failed-join text seen on a capture $(elapsed "$clicked" "$failed_at") s after the click"

# --- A second join, and the window closed while it is under way: the game ends.
click_in guest ${hud[lan_tile]}
wait_note hello 2 "$XVFB_WAIT_SECONDS"
closed=$(now)
close_window guest
wait_exit guest "$XVFB_WAIT_SECONDS" "the window's close during a join"
ended=$(now)
still_sending 2 "the game ended on its window's close"
echo "second join: the game ended $(elapsed "$closed" "$ended") s after its window's close, during the hand-shake;" \
  "captures in $out/slow_host_*.png"
