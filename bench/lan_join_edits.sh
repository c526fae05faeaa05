#!/usr/bin/env bash
# Whether every cell is right at a newcomer when another guest edits while it joins: three
# machines (network namespaces joined by veth pairs), the real program on a virtual display
# on two of them. The host opens a world of 2,000,000 edits; on the middle machine a guest
# speaking the protocol (lan_join_edits.py) takes the whole world, and a relay announces a
# game to the newcomer's machine and passes its connection on to the host, recording what
# the newcomer received. From each connection the newcomer makes (a player clicks again
# when a hand-shake fails) the other guest edits 1,500 cells at 500 a second, where the
# greeting starts and further on. Once no SetBlock has reached the newcomer for 15 s the
# host is closed, and the newcomer's cells (its Welcome and every SetBlock after it, in
# order) are compared with the host's world file. Prints each run's wrong cells (the goal
# is none), its connections and how long its greeting took, with the load average.
# Usage: bench/lan_join_edits.sh <quarvelle binary> [runs, default 4]
# With LAN_HOST_NICE set (say -10), the host's threads run at that niceness: on a machine
# crowded enough that the host draws under two frames a second, its Welcome does not reach
# the newcomer within the hand-shake's 3 s, however often the player clicks.
# Needs root (namespaces); run it inside scripts/netns.sh so that nothing leaves the machine.
set -euo pipefail
game=$(realpath "$1")
runs=${2:-4}
here="$(cd "$(dirname "$0")" && pwd)"
tests_main="$here/../tests/main"
tools="$here/lan_join_edits.py"
XVFB_MANY=1
source "$tests_main/xvfb_common.sh"
source "$tests_main/xvfb_lan_pair.sh"
[ "$(id -u)" -eq 0 ] || { echo "SKIP: making network namespaces needs root"; exit $LAN_SKIP; }

SEED=20261217
FAR_EDITS=2000000
QUIET_SECONDS=15

# host (10.214.0.1) -- middle (10.214.0.2 | 10.215.0.1) -- newcomer (10.215.0.2). The host's
# beacon goes to the middle only; the newcomer hears the relay's.
host_ns=$(lan_namespace) && lan_holders+=("$host_ns") || fail "cannot make network namespaces here"
middle_ns=$(lan_namespace) && lan_holders+=("$middle_ns") || fail "cannot make network namespaces here"
newcomer_ns=$(lan_namespace) && lan_holders+=("$newcomer_ns") || fail "cannot make network namespaces here"
in_ns() { local ns=$1; shift; nsenter --net="/proc/$ns/ns/net" "$@"; }
in_ns "$host_ns" ip link add qvh0 type veth peer name qvh1 netns "$middle_ns"
in_ns "$middle_ns" ip link add qvn0 type veth peer name qvn1 netns "$newcomer_ns"
for ns in "$host_ns" "$middle_ns" "$newcomer_ns"; do in_ns "$ns" ip link set lo up; done
in_ns "$host_ns" ip addr add 10.214.0.1/24 dev qvh0
in_ns "$middle_ns" ip addr add 10.214.0.2/24 dev qvh1
in_ns "$middle_ns" ip addr add 10.215.0.1/24 dev qvn0
in_ns "$newcomer_ns" ip addr add 10.215.0.2/24 dev qvn1
in_ns "$host_ns" ip link set qvh0 up
in_ns "$middle_ns" ip link set qvh1 up
in_ns "$middle_ns" ip link set qvn0 up
in_ns "$newcomer_ns" ip link set qvn1 up
in_ns "$host_ns" ip route add default dev qvh0
in_ns "$newcomer_ns" ip route add default dev qvn1
prefix_of[host]="nsenter --net=/proc/$host_ns/ns/net"
prefix_of[newcomer]="nsenter --net=/proc/$newcomer_ns/ns/net"
for side in host newcomer; do
  mkdir -p "$tmp/$side/data/Quarvelle"
  printf 'master_volume=0\nmusic_volume=0\neffect_volume=0\nsensitivity=1\n' >"$tmp/$side/data/Quarvelle/config.txt"
done
open_display host
open_display newcomer
host_data="$tmp/host/data/Quarvelle"
world_file="$host_data/world_$SEED.dat"

# --- The world: a first visit writes it at the spawn, then it grows far off.
echo "0,$SEED,peaceful" >"$host_data/worlds.txt"
start_game_as host
first_visit host "$world_file"
close_window host
wait_exit host "$XVFB_WAIT_SECONDS" "closing the host after its first visit"
python3 "$tests_main/world_file.py" grow "$world_file" $FAR_EDITS 3
cp "$world_file" "$tmp/world.dat"

# The guest and the relay run on the middle machine; each run's go ahead with a background
# process ended at the run's end.
middle_helpers=()
end_middle() {
  local pid
  for pid in "${middle_helpers[@]}"; do kill -9 "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  middle_helpers=()
}
end_bench_helpers() { end_middle; end_lan_helpers; }
cleanup_hook=end_bench_helpers

results=()
for run in $(seq "$runs"); do
  out="$tmp/run$run"
  mkdir -p "$out"
  cp "$tmp/world.dat" "$world_file"
  start_game_as host
  if [ -n "${LAN_HOST_NICE:-}" ]; then
    for task in "/proc/${pid_of[host]}/task"/*; do renice -n "$LAN_HOST_NICE" -p "${task##*/}" >/dev/null; done
  fi
  click_in host ${hud[first_card]}
  wait_for_pixel host "${hud[hotbar_frame]}" "$HOTBAR_GOLD" "$XVFB_WAIT_SECONDS" "the host's world of $FAR_EDITS edits"
  in_ns "$middle_ns" "$xvfb_python" "$tools" port "$out/port"
  # Started with nsenter itself, so that $! is the helper's own process (nsenter execs it).
  nsenter --net="/proc/$middle_ns/ns/net" "$xvfb_python" "$tools" editor 10.214.0.1 "$out/port" "$out/go" "$out" "$run" &
  middle_helpers+=($!)
  wait_for_file "$out/editor.ready" 600 "the other guest's greeting"
  nsenter --net="/proc/$middle_ns/ns/net" "$xvfb_python" "$tools" relay 10.215.0.1 10.215.0.255 10.214.0.1 "$out/port" "$out/go" "$out" &
  middle_helpers+=($!)
  start_game_as newcomer
  wait_for_pixel newcomer "${hud[lan_tile_left_edge]}" "$TILE_BLUE" "$XVFB_WAIT_SECONDS" "the relayed game in the LAN row"
  # The hand-shake has three seconds, which a host drawing a frame every second or two can
  # miss without being broken: the player clicks again.
  click_until_world newcomer 4 120 ${hud[lan_tile]} || fail "the newcomer never entered the host's world"
  connections=$(grep -c "connection [0-9]*$" "$out/relay.log")
  edits_sent() { [ -s "$out/editor.done" ] && [ "$(cat "$out/editor.done")" -ge "$connections" ]; }
  wait_until "$XVFB_WAIT_SECONDS" "the other guest's edits" edits_sent
  quiet() {
    local sets last bytes now
    read -r sets last bytes now <"$out/relay.status" && awk -v l="$last" -v n="$now" -v q=$QUIET_SECONDS 'BEGIN { exit !(n - l > q) }'
  }
  wait_until 1200 "the newcomer's stream going quiet" quiet
  read -r _ last_set _ _ <"$out/relay.status"
  joined_at=$(awk -v n="$connections" 'NF == 3 && $2 == "connection" && $3 == n { print $1 }' "$out/relay.log")
  close_window host
  wait_exit host 600 "closing the host"
  kill_game newcomer
  end_middle
  result=$(python3 "$tools" compare "$out/stream$connections.bin" "$world_file" "$out/editor.plan")
  greeting=$(awk -v a="$joined_at" -v b="$last_set" 'BEGIN { printf "%.1f", b - a }')
  echo "run $run: $result; $connections connection(s), the last one's greeting and relays took $greeting s; load $(cut -d' ' -f1-3 /proc/loadavg)"
  results+=("${result%%;*}")
done
printf '%s\n' "${results[@]}" | awk '{ n += $2; runs++ } END { printf "%d runs, %d wrong cells in all\n", runs, n }'
