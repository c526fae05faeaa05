#!/usr/bin/env bash
# What a hostile or a slow peer on the LAN does to a real host: two machines (network
# namespaces joined by a veth pair), the real program hosting on a virtual display in one,
# protocol peers (bench/lan_peers.py) in the other. Each scenario prints its figures with
# the load average beside them; none fails on a figure.
#   idle     N connections that never say Hello (IDLE, default 8 12), each opened again at
#            once when the host ends it, and meanwhile 15 honest hand-shakes: how many are
#            welcomed, and within the game's own three seconds
#   flood    a guest sending distinct far SetBlocks as fast as the host takes them, joining
#            again each time it is dropped, then one at 250 a second, a minute each; another
#            guest counts what the host relays, i.e. the new cells its world took each second.
#            Then the host leaves, its world file is read and opened again
#   slow     during a greeting of EDITS edits (default 680,658), two guests reading 100 KB/s,
#            two at 250 KB/s, then one that reads nothing: kept or let go, and when
#   pose     during a greeting of EDITS edits (default 2,000,000), the longest time a joining
#            guest goes without a pose of the others (the host, and a guest joined before it)
# Usage: bench/lan_hostile.sh <quarvelle binary> <scenario> [EDITS]
# Environment: HOST_CPUS (the host's CPUs, e.g. 2-5) and BUSY (busy loops put on them: a
# loaded host), PEER_CPUS (the peers', default all).
# Needs root (namespaces); run it inside scripts/netns.sh so that nothing leaves the machine.
set -euo pipefail
game=$(realpath "$1")
scenario=$2
tests_main="$(cd "$(dirname "$0")/../tests/main" && pwd)"
peers="$(cd "$(dirname "$0")" && pwd)/lan_peers.py"
case "$scenario" in
  idle | flood) far=0 ;;
  slow) far=$((${3:-680658} - 637)) ;;    # the room round the spawn is 637 cells
  pose) far=$((${3:-2000000} - 637)) ;;
  *) echo "unknown scenario $scenario (idle, flood, slow or pose)" >&2; exit 2 ;;
esac
XVFB_MANY=1
source "$tests_main/xvfb_common.sh"
source "$tests_main/xvfb_lan_pair.sh"
lan_pair

SEED=20261218
mkdir -p "$tmp/host/data/Quarvelle"
printf 'master_volume=0\nmusic_volume=0\neffect_volume=0\nsensitivity=1\n' >"$tmp/host/data/Quarvelle/config.txt"
echo "0,$SEED,peaceful" >"$tmp/host/data/Quarvelle/worlds.txt"
busy=()
end_all() {
  local pid
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  end_lan_helpers
}
cleanup_hook=end_all
note() { echo "[$(cut -d' ' -f1-3 /proc/loadavg)] $*"; }
peer() { in_guest taskset -c "${PEER_CPUS:-$(taskset -pc $$ | awk '{print $NF}')}" "$xvfb_python" "$peers" "$@"; }
at_host() { in_host ss -Htn state established "( sport = :$port )" | wc -l; }
held_at_least() { [ "$(at_host)" -ge "$1" ]; }
enter_world() {
  click_in host ${hud[first_card]}
  wait_for_pixel host "${hud[hotbar_frame]}" "$HOTBAR_GOLD" "$XVFB_WAIT_SECONDS" "$1"
}
leave_world() {
  hold_key -n host Escape
  click_in host ${hud[pause_leave]}
  wait_for_title host
}

open_display host
if [ -n "${HOST_CPUS:-}" ]; then prefix_of[host]="taskset -c $HOST_CPUS ${prefix_of[host]}"; fi
start_game_as host
# A first visit writes the world file; then it grows to the edits asked for.
enter_world "the host's world"
leave_world
world_file="$tmp/host/data/Quarvelle/world_$SEED.dat"
if [ "$far" -gt 0 ]; then python3 "$tests_main/world_file.py" grow "$world_file" "$far" 3; fi
note "the host's world holds $(python3 "$tests_main/world_file.py" count "$world_file") edits"
enter_world "the host's world, reopened"
port=$(in_host ss -Htlnp | awk '/quarvelle/ { n = split($4, a, ":"); print a[n]; exit }')
[ -n "$port" ] || fail "the host has no TCP listener"
for _ in $(seq "${BUSY:-0}"); do
  taskset -c "$HOST_CPUS" sh -c 'while :; do :; done' &
  busy+=($!)
done
[ "${BUSY:-0}" -eq 0 ] || note "${BUSY} busy loops on the host's CPUs $HOST_CPUS"
host_rss() { awk '/VmRSS/ { print $2 " kB" }' "/proc/${pid_of[host]}/status"; }

case "$scenario" in
  idle)
    for n in ${IDLE:-8 12}; do
      rm -f "$tmp/stop"
      peer idle "$HOST_IP" "$port" "$n" 3600 "$tmp/stop" >"$tmp/idle.out" 2>&1 &
      idle_pid=$!
      lan_helpers+=("$idle_pid")
      wait_until "$XVFB_WAIT_SECONDS" "$n idle connections at the host" held_at_least "$n"
      note "$n idle connections held"
      peer joins "$HOST_IP" "$port" 15 1 10
      touch "$tmp/stop"
      wait "$idle_pid" || true
      cat "$tmp/idle.out"
    done
    ;;
  flood)
    for rate in 0 250; do
      peer observe "$HOST_IP" "$port" 90 >"$tmp/observe.out" 2>&1 &
      observer=$!
      lan_helpers+=("$observer")
      wait_until "$XVFB_WAIT_SECONDS" "the counting guest's join" grep -q welcomed "$tmp/observe.out"
      note "flooding at $rate a second (0: as fast as taken); host $(host_rss)"
      peer flood "$HOST_IP" "$port" "$rate" 60 $((1000000 + rate * 1000)) >"$tmp/flood.out"
      note "after the flood: host $(host_rss), $(grep -c 'ended by host' "$tmp/flood.out" || true) links ended by the host"
      head -2 "$tmp/flood.out"
      tail -1 "$tmp/flood.out"
      wait "$observer" || true
      grep -v '^sec ' "$tmp/observe.out" | grep -v ' left id=' || true
      echo "new cells a second: $(awk '/^sec / { printf "%s ", $3 }' "$tmp/observe.out")"
    done
    leave_world
    note "world file after leaving: $(stat -c %s "$world_file") bytes, $(python3 "$tests_main/world_file.py" count "$world_file") edits"
    enter_world "the host's world, opened after the flood"
    leave_world
    note "opened and left again: $(python3 "$tests_main/world_file.py" count "$world_file") edits;" \
      "the data folder holds: $(ls "$tmp/host/data/Quarvelle" | tr '\n' ' ')"
    ;;
  slow)
    # A guest joined first sees each one let go (a PlayerLeft).
    peer observe "$HOST_IP" "$port" 3600 >"$tmp/observe.out" 2>&1 &
    lan_helpers+=($!)
    wait_until "$XVFB_WAIT_SECONDS" "the watching guest's join" grep -q welcomed "$tmp/observe.out"
    greeting_bytes=$((far * 18 + 2000000))
    for rate in 100000 250000; do
      pids=()
      for run in 1 2; do
        peer slowread "$HOST_IP" "$port" $rate $((greeting_bytes / rate + 20)) >"$tmp/slow_$run.out" 2>&1 &
        pids+=($!)
      done
      note "two guests reading $rate bytes a second"
      for pid in "${pids[@]}"; do wait "$pid" || true; done
      for run in 1 2; do grep -E 'id=|t=[0-9]*[05]\.|rate=' "$tmp/slow_$run.out" | tail -4; done
    done
    grep ' left id=' "$tmp/observe.out" || true
    peer slowread "$HOST_IP" "$port" 0 40
    note "let go: $(grep ' left id=' "$tmp/observe.out" | tail -1)"
    ;;
  pose)
    peer observe "$HOST_IP" "$port" 3600 20 >"$tmp/observe.out" 2>&1 &
    lan_helpers+=($!)
    wait_until "$XVFB_WAIT_SECONDS" "the guest joined first" grep -q welcomed "$tmp/observe.out"
    sleep 5
    for run in 1 2; do
      note "newcomer $run"
      peer posegap "$HOST_IP" "$port" 300
    done
    ;;
esac
