#!/usr/bin/env bash
# How long a game opened on the LAN takes to show in another game's LAN row: two machines
# (network namespaces joined by a veth pair), the real program on a virtual display in
# each. The host opens its world ROUNDS times; each time the delay from the host's first
# world frame to the guest's first frame with the tile is read off both windows. Prints
# each delay and the min / median / max, with the load average beside them. The goal is
# about a second; the LAN test only fails past 30 s.
# Usage: bench/lan_listing.sh <quarvelle binary> [rounds, default 5]
# Needs root (namespaces); run it inside scripts/netns.sh so that nothing leaves the machine.
set -euo pipefail
game=$(realpath "$1")
rounds=${2:-5}
tests_main="$(cd "$(dirname "$0")/../tests/main" && pwd)"
XVFB_MANY=1
source "$tests_main/xvfb_common.sh"
source "$tests_main/xvfb_lan_pair.sh"
lan_pair

SEED=20260901
mkdir -p "$tmp/host/data/Quarvelle" "$tmp/guest/data/Quarvelle"
echo "0,$SEED,peaceful" >"$tmp/host/data/Quarvelle/worlds.txt"
open_display host
open_display guest
start_game_as host
start_game_as guest

delays=()
for round in $(seq "$rounds"); do
  rm -f "$tmp/listed.ready"
  python3 "$lan_tools" listed "${display_of[host]}" "${window_of[host]}" "${display_of[guest]}" \
    "${window_of[guest]}" $((2 * XVFB_WAIT_SECONDS)) "$tmp/listed.ready" >"$tmp/listed.out" &
  listed_pid=$!
  lan_helpers+=("$listed_pid")
  wait_for_file "$tmp/listed.ready" "$XVFB_WAIT_SECONDS" "the window watch"
  click_in host ${hud[first_card]}
  wait "$listed_pid" || fail "watching the windows failed: $(cat "$tmp/listed.out")"
  read -r _ host_seen _ tile_seen <"$tmp/listed.out"
  [ "$host_seen" != none ] && [ "$tile_seen" != none ] || fail "round $round: $(cat "$tmp/listed.out")"
  delay=$(awk -v a="$host_seen" -v b="$tile_seen" 'BEGIN { printf "%.3f", b - a }')
  delays+=("$delay")
  echo "round $round: listed ${delay} s after the host's world showed"
  # Back to the title, and the tile gone from the guest's row, before the next round.
  hold_key -n host Escape
  click_in host ${hud[pause_leave]}
  wait_for_title host
  wait_for_pixel guest "${hud[lan_tile_left_edge]}" "not ($TILE_BLUE)" "$XVFB_WAIT_SECONDS" "the tile gone"
done
printf '%s\n' "${delays[@]}" | sort -n | awk -v load="$(cut -d' ' -f1-3 /proc/loadavg)" '
  { d[NR] = $1 }
  END { printf "lan listing delay over %d rounds: min %.3f s, median %.3f s, max %.3f s (load %s)\n",
               NR, d[1], (NR % 2 ? d[(NR + 1) / 2] : (d[NR / 2] + d[NR / 2 + 1]) / 2), d[NR], load }'
