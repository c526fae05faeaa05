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
tools="$here/xvfb_lan_tools.py"
XVFB_MANY=1
source "$here/xvfb_common.sh"
SKIP=77

# --- Two machines: namespaces held by sleeping processes, a veth pair between them.
holders=()
helpers=()
end_helpers() {
  local pid
  for pid in "${helpers[@]}" "${holders[@]}"; do
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
cleanup_hook=end_helpers
ns_of() { readlink "/proc/$1/ns/net" 2>/dev/null || true; }
make_namespace() {
  unshare --net -- sleep 900 >/dev/null 2>&1 &
  local pid=$! own
  holders+=("$pid")
  own=$(ns_of self)
  for _ in $(seq 200); do
    if [ -n "$(ns_of "$pid")" ] && [ "$(ns_of "$pid")" != "$own" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = sleep ]; then
      echo "$pid"
      return 0
    fi
    sleep 0.02
  done
  return 1
}
[ "$(id -u)" -eq 0 ] || { echo "SKIP: making network namespaces needs root"; exit $SKIP; }
host_ns=$(make_namespace) || { echo "SKIP: cannot make network namespaces here"; exit $SKIP; }
guest_ns=$(make_namespace) || { echo "SKIP: cannot make network namespaces here"; exit $SKIP; }
holders=("$host_ns" "$guest_ns")
# Commands started in the background call nsenter directly, so that $! is the command's
# own process (nsenter execs it) and a signal reaches it.
in_host() { nsenter --net="/proc/$host_ns/ns/net" "$@"; }
in_guest() { nsenter --net="/proc/$guest_ns/ns/net" "$@"; }
in_host ip link add qvlan0 type veth peer name qvlan1 netns "$guest_ns" 2>/dev/null ||
  { echo "SKIP: cannot make a veth pair between two namespaces here"; exit $SKIP; }
HOST_IP=10.214.0.1
GUEST_IP=10.214.0.2
for side in host guest; do
  if [ $side = host ]; then dev=qvlan0 ip=$HOST_IP; else dev=qvlan1 ip=$GUEST_IP; fi
  "in_$side" ip link set lo up
  "in_$side" ip addr add "$ip/24" dev $dev
  "in_$side" ip link set $dev up
  # The beacon's limited broadcast follows the default route: it leads to the other side.
  "in_$side" ip route add default dev $dev
done
# A fresh veth drops what is sent before its carrier is up: wait until a broadcast crosses.
nsenter --net="/proc/$host_ns/ns/net" python3 "$tools" linkcheck listen &
listen_pid=$!
nsenter --net="/proc/$guest_ns/ns/net" python3 "$tools" linkcheck send &
send_pid=$!
wait "$listen_pid" || fail "the veth pair never carried a broadcast"
kill "$send_pid" 2>/dev/null || true
wait "$send_pid" 2>/dev/null || true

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
python3 "$tools" feed "$tmp/guest_mic" "$tmp/tone_go" "$tmp/feed.log" &
helpers+=($!)

# --- The screens at 1280 x 720: the first world card; the LAN row's first tile (y from
# 0.34 H + 270); the pause panel's "KILÉPÉS"; the title's quit button.
FIRST_CARD="496 280"
LAN_TILE="478 560"
PAUSE_LEAVE="640 501"
QUIT="97 43"

shot_of() { on "$1" import -window "${window_of[$1]}" "$2" 2>/dev/null; }
# The mean colour of a rectangle as three integers 0..255.
mean_rgb() {
  convert "$1" -crop "$2" +repage -scale 1x1! -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]\n' info:
}
world_shows() {
  local lit
  lit=$(convert "$1" -crop 1280x200+0+300 +repage -scale 160x25! -colorspace Gray -format '%[fx:standard_deviation]' info:)
  awk -v s="$lit" 'BEGIN { exit !(s > 0.03) }'
}
# The hotbar's selected slot, framed in gold from x 362, y 648: only a world frame has it.
hotbar_shows() {
  local r g b
  read -r r g b < <(mean_rgb "$1" 2x40+362+660)
  [ "$r" -ge 150 ] && [ "$r" -gt "$b" ] && [ "$g" -gt "$b" ]
}
# The first LAN tile's blue frame, left and right edges.
tile_shows() {
  local r g b r2 g2 b2
  read -r r g b < <(mean_rgb "$1" 2x60+431+530)
  read -r r2 g2 b2 < <(mean_rgb "$1" 2x60+523+530)
  [ "$b" -ge 150 ] && [ $((b - r)) -ge 70 ] && [ "$b2" -ge 150 ] && [ $((b2 - r2)) -ge 70 ]
}
purple_in() { python3 "$tools" count "$1" 0 80 1280 560 purple; }
wait_for_world() {
  local name=$1 shot=$2 deadline=$((SECONDS + 60))
  while [ $SECONDS -lt $deadline ]; do
    if shot_of "$name" "$shot" && [ -s "$shot" ] && hotbar_shows "$shot" && world_shows "$shot"; then return 0; fi
    sleep 0.25
  done
  fail "the world never appeared on the $name"
}
wait_exit_zero() {
  local name=$1 pid=${pid_of[$1]} status=0
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "the $name did not end after $2"
  wait "$pid" || status=$?
  pid_of[$name]=""
  [ "$status" -eq 0 ] || fail "the $name's exit status was $status after $2"
}
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

open_display host
open_display guest
prefix_of[host]="nsenter --net=/proc/$host_ns/ns/net"
prefix_of[guest]="nsenter --net=/proc/$guest_ns/ns/net"
mic_of[guest]="$tmp/guest_mic"
start_game_as host 1

# --- A first visit writes the host's world file at the spawn; the host is then moved four
# blocks behind it (+z, still facing -z, onto the ledge there, looking down at the spawn),
# so that it looks at the spot where a guest appears and the guest can see it.
click_in host $FIRST_CARD
wait_for_world host "$tmp/host_now.png"
on host xdotool key Escape
sleep 0.6
click_in host $PAUSE_LEAVE
world_file="$tmp/host/data/Quarvelle/world_$SEED.dat"
for _ in $(seq 50); do [ -s "$world_file" ] && break; sleep 0.1; done
[ -s "$world_file" ] || fail "leaving the world wrote no world file"
python3 - "$world_file" <<'PY'
import struct, sys
path = sys.argv[1]
b = bytearray(open(path, "rb").read())
x, y, z, yaw = struct.unpack_from("<4f", b, 9)
struct.pack_into("<5f", b, 9, x, y + 0.5, z + 4.0, yaw, -0.45)
open(path, "wb").write(b)
PY
start_game_as guest 1

# --- The host opens its world again; the guest's LAN row lists it.
python3 "$tools" listed "${display_of[host]}" "${window_of[host]}" "${display_of[guest]}" "${window_of[guest]}" 60 \
  >"$tmp/listed.out" &
listed_pid=$!
helpers+=("$listed_pid")
sleep 0.3
clicked=$(python3 -c 'import time; print(time.monotonic())')
click_in host $FIRST_CARD
wait "$listed_pid" || fail "watching the windows failed: $(cat "$tmp/listed.out")"
read -r _ host_seen _ tile_seen <"$tmp/listed.out"
shot_of host "$out/lan_host_world.png"
shot_of guest "$out/lan_guest_title.png"
[ "$host_seen" != none ] || fail "the host never entered its world"
[ "$tile_seen" != none ] || fail "the guest's LAN row never listed the host's world"
listed_after=$(elapsed "$host_seen" "$tile_seen")
listed_after_click=$(elapsed "$clicked" "$tile_seen")
awk -v d="$listed_after" 'BEGIN { exit !(d < 1.5) }' ||
  fail "the world was listed $listed_after s after the host entered it, not within 1.5 s"
port=$(in_host ss -Htlnp | awk '/quarvelle/ { n = split($4, a, ":"); print a[n]; exit }')
[ -n "$port" ] || fail "the host has no TCP listener"

sleep 0.5
shot_of host "$tmp/host_alone.png"
alone=$(purple_in "$tmp/host_alone.png")

# --- The guest joins with a click on the tile, turns round and sees the host.
click_in guest $LAN_TILE
wait_for_world guest "$tmp/guest_now.png"
sleep 1
for _ in $(seq 20); do on guest xdotool mousemove_relative -- 33 0; sleep 0.03; done
sleep 1.5
shot_of guest "$out/lan_guest_sees_host.png"
shot_of host "$out/lan_host_sees_guest.png"
seen_by_guest=$(purple_in "$out/lan_guest_sees_host.png")
seen_by_host=$(purple_in "$out/lan_host_sees_guest.png")
[ "$seen_by_guest" -ge 300 ] || fail "the guest does not see the host's player ($seen_by_guest purple pixels)"
[ "$seen_by_host" -ge $((alone + 300)) ] ||
  fail "the host does not see the guest ($seen_by_host purple pixels, $alone before the join)"

# --- Voice: the tone into the guest's microphone, out of the host's speaker.
python3 "$tools" watch "$tmp/host/audio.raw" "$tmp/watch_stop" "$tmp/watch.log" &
helpers+=($!)
watch_pid=$!
for _ in $(seq 100); do [ -s "$tmp/watch.log" ] && break; sleep 0.05; done
[ -s "$tmp/watch.log" ] || fail "the speaker watch did not start"
sleep 0.5
touch "$tmp/tone_go"
sleep 2.5
touch "$tmp/watch_stop"
wait "$watch_pid" || true
shot_of host "$out/lan_host_voice.png"
voice=$(python3 "$tools" analyse "$tmp/host/audio.raw" "$tmp/watch.log" "$tmp/feed.log") ||
  fail "voice: $voice"
read -r _ pitch _ _ _ _ _ delay_ms _ _ <<<"$voice"
[ "$pitch" -ge 430 ] && [ "$pitch" -le 450 ] || fail "the host heard the tone at $pitch Hz ($voice)"

# --- The guest digs the ground in front of it and says something in the chat.
shot_of host "$tmp/host_before_chat.png"
for _ in $(seq 8); do on guest xdotool mousemove_relative -- 0 20; sleep 0.03; done
sleep 0.3
on guest xdotool mousedown 1
sleep 3
on guest xdotool mouseup 1
on guest xdotool key t
sleep 0.4
on guest xdotool type --delay 60 szia
on guest xdotool key Return
shot_of guest "$out/lan_guest_chat.png"
chat=""
for _ in $(seq 40); do
  shot_of host "$out/lan_host_chat.png"
  before=$(python3 "$tools" count "$tmp/host_before_chat.png" 44 576 160 22 white)
  after=$(python3 "$tools" count "$out/lan_host_chat.png" 44 576 160 22 white)
  if [ "$after" -ge $((before + 25)) ]; then chat=yes; break; fi
  sleep 0.2
done
[ -n "$chat" ] || fail "the guest's chat line never showed on the host ($after white pixels, $before before)"
present=$(purple_in "$out/lan_host_chat.png")
[ "$present" -ge $((alone + 300)) ] || fail "the host lost sight of the guest before it left ($present purple pixels)"

# --- The guest leaves; the host no longer shows it.
on guest xdotool key Escape
sleep 0.6
click_in guest $PAUSE_LEAVE
gone=""
for _ in $(seq 40); do
  shot_of host "$out/lan_host_guest_gone.png"
  left_count=$(purple_in "$out/lan_host_guest_gone.png")
  if [ "$left_count" -le $((alone + 60)) ]; then gone=yes; break; fi
  sleep 0.2
done
[ -n "$gone" ] || fail "the host still shows the guest after it left ($left_count purple pixels)"

# --- Three headless guests fill the world; the guest's click is turned away.
headless() {
  local n=$1
  nsenter --net="/proc/$guest_ns/ns/net" "$lan_guest" "$HOST_IP" "$port" >"$tmp/headless$n.out" 2>"$tmp/headless$n.err" &
  helpers+=($!)
  eval "headless_pid$n=\$!"
}
for n in 1 2 3; do
  headless $n
  for _ in $(seq 200); do grep -qE '^(joined|rejected|failed)' "$tmp/headless$n.out" && break; sleep 0.05; done
  grep -q '^joined' "$tmp/headless$n.out" || fail "headless guest $n did not join: $(cat "$tmp/headless$n.out")"
done
for _ in $(seq 80); do shot_of guest "$tmp/guest_now.png" && tile_shows "$tmp/guest_now.png" && break; sleep 0.1; done
tile_shows "$tmp/guest_now.png" || fail "the guest's LAN row lost the host's world"
click_in guest $LAN_TILE
toast=""
for _ in $(seq 20); do
  shot_of guest "$out/lan_guest_world_full.png"
  # "EZ A VILÁG MÁR MEGTELT.": 23 letters at scale 2, 274 px, centred: from x 503.
  read -r first last < <(python3 "$tools" extent "$out/lan_guest_world_full.png" 420 606 440 16)
  if [ "$first" != none ] && [ "$first" -ge 500 ] && [ "$first" -le 507 ] && [ "$last" -ge 760 ] && [ "$last" -le 781 ]; then
    toast=yes
    break
  fi
  sleep 0.1
done
[ -n "$toast" ] || fail "no world-full toast on the guest (text from x $first to $last)"
in_guest "$lan_guest" "$HOST_IP" "$port" >"$tmp/headless4.out" 2>"$tmp/headless4.err" && fail "a fourth guest was let in"
grep -qx 'rejected 2' "$tmp/headless4.out" || fail "the fourth guest was not turned away as full: $(cat "$tmp/headless4.out")"
for n in 1 2 3; do
  eval "pid=\$headless_pid$n"
  kill -TERM "$pid"
  wait "$pid" || fail "headless guest $n ended badly: $(cat "$tmp/headless$n.out")"
done

# --- The host leaves: its world file holds the guest's dig near the spawn column (5, 10).
on host xdotool key Escape
sleep 0.6
click_in host $PAUSE_LEAVE
sleep 1
dug=$(python3 "$here/world_file.py" dug "$world_file" 5 10 6)
[ "$dug" -ge 1 ] || fail "the host's world file holds no dug block near the spawn"

click_in host $QUIT
wait_exit_zero host "the quit button"
click_in guest $QUIT
wait_exit_zero guest "the quit button"
echo "LAN: listed ${listed_after} s after the host's world showed (${listed_after_click} s after the click); guest saw ${seen_by_guest}, host saw ${seen_by_host}" \
  "purple pixels (${alone} alone); voice ${pitch} Hz, microphone to speaker ${delay_ms} ms; ${dug} dug blocks saved" \
  "by the host; captures in $out/lan_*.png"
