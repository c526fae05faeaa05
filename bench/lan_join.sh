#!/usr/bin/env bash
# A guest joining a long-played world in the real program, as a player does it: two
# machines (network namespaces joined by a veth pair), each running the game on a virtual
# display of its own. The host's world file holds EDITS far edits (the clustered layout:
# stone packed a million blocks off; spread: a torch a column over 1,000 x EDITS/1,000
# columns) and, last in the host's order, a room of purple wool round the spawn, so the
# room on the guest's screen means the whole world arrived. Prints the guest's resident
# memory before the click (base), the most it held during the join above that (VmHWM
# against the base, the peak being reset to the base first), its main thread's CPU time
# (utime + stime of /proc/PID/task/PID/stat) from the click until the room shows, and the
# same a second over ten seconds once the world is whole (drawing the whole world, which
# costs more a frame than drawing it while it streams in: the two do not subtract); with
# the load average beside them. Polling the room costs the guest a capture a second, and
# the guest draws frames all the while the host takes to send the world.
# Usage: bench/lan_join.sh <quarvelle binary> [edits, default 2000000] [clustered|spread]
# Needs root (namespaces); run it inside scripts/netns.sh so that nothing leaves the machine.
set -euo pipefail
game=$(realpath "$1")
far=${2:-2000000}
layout=${3:-clustered}
tests_main="$(cd "$(dirname "$0")/../tests/main" && pwd)"
XVFB_MANY=1
source "$tests_main/xvfb_common.sh"
source "$tests_main/xvfb_lan_pair.sh"
lan_pair

SEED=20261217
mkdir -p "$tmp/host/data/Quarvelle" "$tmp/guest/data/Quarvelle"
for side in host guest; do
  printf 'master_volume=0\nmusic_volume=0\neffect_volume=0\nsensitivity=1\n' >"$tmp/$side/data/Quarvelle/config.txt"
done
echo "0,$SEED,peaceful" >"$tmp/host/data/Quarvelle/worlds.txt"

open_display host
open_display guest
start_game_as host
world_file="$tmp/host/data/Quarvelle/world_$SEED.dat"
first_visit host "$world_file"
spread_arg=
[ "$layout" = spread ] && spread_arg=spread
python3 "$tests_main/world_file.py" grow "$world_file" "$far" 3 $spread_arg
edits=$(python3 "$tests_main/world_file.py" count "$world_file")

start_game_as guest
click_in host ${hud[first_card]}
wait_for_pixel host "${hud[hotbar_frame]}" "$HOTBAR_GOLD" "$XVFB_WAIT_SECONDS" "the host's world, reopened"
wait_for_pixel guest "${hud[lan_tile_left_edge]}" "$TILE_BLUE" "$XVFB_WAIT_SECONDS" "the host's game in the LAN row"
sleep 3  # the title settles
pid=${pid_of[guest]}
status_kib() { awk -v k="$1:" '$1 == k { print $2 }' "/proc/$pid/status"; }
main_cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/task/$pid/stat"; }
echo 5 >"/proc/$pid/clear_refs"  # the peak starts from here
base=$(status_kib VmRSS)
cpu_before=$(main_cpu_ticks)
clicked=$SECONDS
click_until_world guest 3 60 ${hud[lan_tile]} || fail "the guest never entered the host's world"
wait_for_capture guest "$tmp/joined.png" "$XVFB_WAIT_SECONDS" \
  "the room sent after the Welcome, on the guest's screen (purple pixels)" wall_shows
cpu_after=$(main_cpu_ticks)
took=$((SECONDS - clicked))
peak=$(status_kib VmHWM)
rss=$(status_kib VmRSS)
# The same frames with the world whole: what drawing alone costs the main thread a second.
sleep 2
idle_from=$(main_cpu_ticks)
idle_start=$(date +%s.%N)
sleep 10
idle_to=$(main_cpu_ticks)
idle_seconds=$(python3 -c "import time; print(time.time() - $idle_start)")
hz=$(getconf CLK_TCK)
python3 - "$edits" "$layout" "$base" "$peak" "$rss" "$cpu_before" "$cpu_after" "$hz" "$took" \
  "$idle_from" "$idle_to" "$idle_seconds" <<'PY'
import os, sys
edits, layout, base, peak, rss, c0, c1, hz, took, i0, i1, idle = sys.argv[1:]
mib = lambda kib: int(kib) / 1024
join_cpu = (int(c1) - int(c0)) / int(hz)
rate = (int(i1) - int(i0)) / int(hz) / float(idle)
print(f"{layout}, {edits} edits: guest base {mib(base):.1f} MiB, peak above it {mib(peak) - mib(base):.1f} MiB "
      f"(records {int(edits) * 13 / 2**20:.1f} MiB + 64), resident after {mib(rss) - mib(base):.1f} MiB above; "
      f"main thread {join_cpu:.2f} s of CPU from the click to the room shown ({took} s), "
      f"{rate:.3f} s a second once whole; "
      f"load {os.getloadavg()[0]:.1f}")
PY
