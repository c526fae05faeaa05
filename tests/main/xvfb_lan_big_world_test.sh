#!/usr/bin/env bash
# A guest joins a long-played world and stays in it. Two machines, each a network
# namespace of its own joined by a veth pair, each running the real program on a virtual
# display of its own. The host's world file holds 300,000 edits far off (more than one
# Welcome holds) and, last in the host's order, a room of purple wool round the spawn: it
# reaches the guest only in the SetBlocks after the Welcome. The guest lists the host's
# game in its LAN row, joins with a click on the tile and shows the room (the home hut's
# beams hide most of it); thirty seconds later it is still in the world, still showing it.
# Usage: xvfb_lan_big_world_test.sh <quarvelle binary> <output folder>
# Exits 77 (skipped) when network namespaces or a veth pair cannot be made here.
set -euo pipefail
game=$1
out=$2
mkdir -p "$out"
here=$(dirname "$0")
XVFB_MANY=1
source "$here/xvfb_common.sh"
source "$here/xvfb_lan_pair.sh"
lan_pair

FAR_EDITS=300000
STAY_SECONDS=30
mkdir -p "$tmp/host/data/Quarvelle" "$tmp/guest/data/Quarvelle"
for side in host guest; do
  printf 'master_volume=0\nmusic_volume=0\neffect_volume=0\nsensitivity=1\n' >"$tmp/$side/data/Quarvelle/config.txt"
done
SEED=20261217
echo "0,$SEED,peaceful" >"$tmp/host/data/Quarvelle/worlds.txt"

shot_of() { capture "$@"; }

open_display host
open_display guest
start_game_as host

# --- A first visit writes the host's world file at the spawn; then it grows.
world_file="$tmp/host/data/Quarvelle/world_$SEED.dat"
first_visit host "$world_file"
python3 "$here/world_file.py" grow "$world_file" $FAR_EDITS 3
edits=$(python3 "$here/world_file.py" count "$world_file")
[ "$edits" -gt $FAR_EDITS ] || fail "the grown world holds $edits edits"

# --- The host opens it; the guest lists it and joins with a click on the tile.
start_game_as guest
click_in host ${hud[first_card]}
wait_for_pixel host "${hud[hotbar_frame]}" "$HOTBAR_GOLD" "$XVFB_WAIT_SECONDS" "the host's world, reopened"
wait_for_pixel guest "${hud[lan_tile_left_edge]}" "$TILE_BLUE" "$XVFB_WAIT_SECONDS" "the host's game in the LAN row"
clicked=$SECONDS
# The hand-shake has three seconds, which a host drawing a frame every few seconds on a
# loaded machine can miss without being broken: the player clicks again, as here.
click_until_world guest 3 60 ${hud[lan_tile]} || fail "the guest never entered the host's world"
wait_for_capture guest "$out/lan_big_world_joined.png" "$XVFB_WAIT_SECONDS" \
  "the room sent after the Welcome, on the guest's screen (purple pixels)" wall_shows
echo "a world of $edits edits: the guest showed its last edits $((SECONDS - clicked)) s after the first click"

# --- Still there after a while, still showing the host's cells.
sleep $STAY_SECONDS
shot_of guest "$out/lan_big_world_stayed.png"
hotbar_shows guest || fail "the guest left the host's world within $STAY_SECONDS s of joining"
wall_shows "$out/lan_big_world_stayed.png" ||
  fail "the guest no longer shows the host's room ($purple purple pixels)"
echo "still joined $STAY_SECONDS s later ($purple purple pixels); captures in $out/lan_big_world_*.png"
