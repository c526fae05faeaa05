#!/usr/bin/env bash
# The voice delay from one player's microphone to another's speaker, between two real
# copies of the game on two machines (network namespaces joined by a veth pair), each on
# a virtual display of its own with SDL's disk audio driver, as the LAN test plays them.
# The guest joins the host's world; its microphone is fed TONES short 440 Hz tones, then
# SPEECH seconds of unbroken tone, and the host's speaker file is watched as it grows.
# Prints each short tone's delay and their median, and the gaps (5 ms blocks of the
# speaker without the tone) inside the long one, with the load average beside them.
# Goal on a quiet machine: the median under 150 ms, and no gap in 60 s of speech.
# Usage: bench/voice_delay.sh <quarvelle binary> [tones, default 10] [speech seconds, default 60]
# Needs root (namespaces); run it inside scripts/netns.sh so that nothing leaves the machine.
set -euo pipefail
game=$(realpath "$1")
tones=${2:-10}
speech=${3:-60}
bench_dir="$(cd "$(dirname "$0")" && pwd)"
tests_main="$bench_dir/../tests/main"
XVFB_MANY=1
source "$tests_main/xvfb_common.sh"
source "$tests_main/xvfb_lan_pair.sh"
lan_pair
echo "load at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

SEED=20260901
mkdir -p "$tmp/host/data/Quarvelle" "$tmp/guest/data/Quarvelle"
# The shortest view distance: software-rendered frames are then cheapest, so that on a
# busy machine the frame rate (the voice step runs once a frame) weighs as little as it can.
for side in host guest; do
  printf 'master_volume=1\nmusic_volume=0\neffect_volume=0\nview_distance=4\nvoice_chat=true\n' \
    >"$tmp/$side/data/Quarvelle/config.txt"
done
echo "0,$SEED,peaceful" >"$tmp/host/data/Quarvelle/worlds.txt"
mkfifo "$tmp/guest_mic"
"$xvfb_python" "$bench_dir/voice_tones.py" feed "$tmp/guest_mic" "$tmp/tone_go" "$tmp/feed.log" "$tones" "$speech" &
lan_helpers+=($!)

open_display host
open_display guest
mic_of[guest]="$tmp/guest_mic"
start_game_as host
start_game_as guest
click_in host ${hud[first_card]}
wait_for_pixel host "${hud[hotbar_frame]}" "$HOTBAR_GOLD" "$XVFB_WAIT_SECONDS" "the host's world"
wait_for_pixel guest "${hud[lan_tile_left_edge]}" "$TILE_BLUE" "$XVFB_WAIT_SECONDS" "the LAN tile"
for attempt in $(seq 3); do
  click_in guest ${hud[lan_tile]}
  # shellcheck disable=SC2086 # the rectangle is four words
  x11 guest pixel ${hud[hotbar_frame]} "$HOTBAR_GOLD" 60 >/dev/null && break
  echo "the guest's join found no world within 60 s (try $attempt); clicking the tile again"
done
wait_for_pixel guest "${hud[hotbar_frame]}" "$HOTBAR_GOLD" "$XVFB_WAIT_SECONDS" "the guest's world"
# A few seconds for the streams to settle (the world's columns arriving, the queues filling).
sleep 3

"$xvfb_python" "$tests_main/xvfb_lan_tools.py" watch "$tmp/host/audio.raw" "$tmp/watch_stop" "$tmp/watch.log" &
watch_pid=$!
lan_helpers+=("$watch_pid")
wait_for_file "$tmp/watch.log" "$XVFB_WAIT_SECONDS" "the speaker watch"
touch "$tmp/tone_go"
# Every tone fed, and a second more for the last to come out of the speaker.
deadline=$((SECONDS + tones * 2 + speech + XVFB_WAIT_SECONDS))
until [ "$(grep -c '^end' "$tmp/feed.log" 2>/dev/null || true)" -ge $((tones + 1)) ]; do
  [ $SECONDS -lt $deadline ] || fail "the feed never finished its tones"
  sleep 1
done
sleep 1
touch "$tmp/watch_stop"
wait "$watch_pid" || true
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
# VOICE_DELAY_KEEP=<folder> keeps the feed's log, the speaker file and its growth.
if [ -n "${VOICE_DELAY_KEEP:-}" ]; then
  mkdir -p "$VOICE_DELAY_KEEP"
  cp "$tmp/feed.log" "$tmp/watch.log" "$tmp/host/audio.raw" "$VOICE_DELAY_KEEP/"
fi
"$xvfb_python" "$bench_dir/voice_tones.py" analyse "$tmp/host/audio.raw" "$tmp/watch.log" "$tmp/feed.log" ||
  fail "the tones were not found at the host's speaker"
