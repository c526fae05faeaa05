#!/usr/bin/env bash
# A new player on a virtual X display: creates a world on the title screen, enters it,
# walks forward, digs the block in front, opens and closes the bag and leaves through the
# pause menu; then checks worlds.txt and the world file, starts the game again, opens the
# same world and checks that the player stands where it was left. Keeps a PNG of the world
# view with the HUD and checks the hotbar's selected frame where the layout puts it.
# Usage: xvfb_play_test.sh <quarvelle binary> <output folder>
set -euo pipefail
game=$1
out=$2
mkdir -p "$out"
source "$(dirname "$0")/xvfb_common.sh"

# Waits until the lower part of the window shows terrain (the first frames stream it in).
wait_for_world() {
  local shot=$1
  for _ in $(seq 160); do
    import -window "$window" "$shot" 2>/dev/null || true
    if [ -s "$shot" ]; then
      local lit
      lit=$(convert "$shot" -crop 1280x200+0+300 +repage -scale 160x25! -colorspace Gray -format '%[fx:standard_deviation]' info:)
      if awk -v s="$lit" 'BEGIN { exit !(s > 0.03) }'; then return 0; fi
    fi
    sleep 0.25
  done
  fail "the world never appeared"
}

wait_exit_zero() {
  local status=0
  for _ in $(seq 300); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$game_pid" 2>/dev/null && fail "the game did not end after $1"
  wait "$game_pid" || status=$?
  game_pid=""
  [ "$status" -eq 0 ] || fail "exit status $status after $1"
}

# The feet position in a world file: after the four magic bytes, the version and the clock.
feet_of() {
  python3 - "$1" <<'PY'
import struct, sys
b = open(sys.argv[1], "rb").read()
assert b[:4] == b"QVND", "not a world file"
x, y, z = struct.unpack_from("<3f", b, 9)
print(f"{x:.3f} {y:.3f} {z:.3f}")
PY
}

edits_of() { python3 "$(dirname "$0")/world_file.py" count "$1"; }

# 1280 x 720: the title's card row starts at x 430, y 244.8; "ÚJ VILÁG" below it; the
# pause panel's buttons from y 227, 62 px apart; its last is "KILÉPÉS".
NEW_WORLD="640 455"
FIRST_CARD="496 280"
PAUSE_LEAVE="640 501"

# --- First run: make a world and play a little.
start_game 2
click_at $NEW_WORLD
[ -s "$data/worlds.txt" ] || fail "no worlds.txt after the new world"
lines=$(grep -c . "$data/worlds.txt")
[ "$lines" -eq 1 ] || fail "worlds.txt holds $lines lines"
click_at $FIRST_CARD
shot="$out/xvfb_play.png"
wait_for_world "$shot"
sleep 2
xdotool keydown w; sleep 1.2; xdotool keyup w
# Look down at the ground in front and dig it: half-way down (360 px at the default
# sensitivity, about 45 degrees), so the dug cell lies ahead of the feet. Straight down, a
# walk that happened to end with the whole body over one cell dropped the player into its
# own hole to dig on down a shaft, and the second run then opened on a view down that
# shaft, too dark and even to tell from a world that never appeared.
for _ in $(seq 9); do xdotool mousemove_relative -- 0 40; sleep 0.05; done
sleep 0.3
# Held until the dug block shows up in the hotbar (its first six slots, clear of the held
# tool): the game advances at most 0.1 s a frame, so on a busy machine, where a
# software-rendered frame takes longer, a block takes far longer than its time to dig.
import -window "$window" "$tmp/held.png"
convert "$tmp/held.png" -crop 372x56+364+650 +repage "$tmp/hotbar_before.png"
xdotool mousedown 1
sleep 1
for _ in $(seq 80); do
  import -window "$window" "$tmp/held.png"
  convert "$tmp/held.png" -crop 372x56+364+650 +repage "$tmp/hotbar_now.png"
  changed=$(compare -metric AE -fuzz 10% "$tmp/hotbar_before.png" "$tmp/hotbar_now.png" null: 2>&1 || true)
  [ "${changed%% *}" -gt 20 ] 2>/dev/null && break
  sleep 0.25
done
xdotool mouseup 1
xdotool key e; sleep 0.6
xdotool key e; sleep 0.6
# The selected hotbar slot's gold frame: nine 56 px slots at a 62 px pitch centred at the
# bottom, the first from x 364, framed 2 px outside from y 648. The bag hides the hotbar,
# and on a busy machine the frame that shows it closed again can come late, so the view is
# taken until it shows the frame, for a while.
for _ in $(seq 40); do
  import -window "$window" "$shot"
  read -r r g b < <(convert "$shot" -crop 2x40+362+660 +repage -scale 1x1! -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]\n' info:)
  [ "$r" -ge 150 ] && [ "$r" -gt "$b" ] && [ "$g" -gt "$b" ] && break
  sleep 0.25
done
[ "$r" -ge 150 ] && [ "$r" -gt "$b" ] && [ "$g" -gt "$b" ] || fail "no gold hotbar frame at x 362 ($r $g $b)"
xdotool key Escape; sleep 0.6
click_at $PAUSE_LEAVE
sleep 1
world_file=$(ls "$data"/world_*.dat 2>/dev/null | head -n1 || true)
[ -n "$world_file" ] || fail "leaving wrote no world file"
seed=$(awk -F, '{print $2}' "$data/worlds.txt" | head -n1)
case "$world_file" in *"$seed"*) ;; *) fail "world file $world_file does not carry the seed $seed" ;; esac
first=$(feet_of "$world_file")
edits=$(edits_of "$world_file")
[ "$edits" -ge 1 ] || fail "the dug block is not in the world file ($edits edits)"
python3 - "$window" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 24)]
d = x.XOpenDisplay(None)
ev = ClientMessage(type=33, window=int(sys.argv[1]), format=32)
ev.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
ev.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, int(sys.argv[1]), 0, 0, ctypes.byref(ev))
x.XFlush(d)
PY
wait_exit_zero "closing the title screen"

# --- Second run: the same world opens where it was left.
start_game 2
click_at $FIRST_CARD
wait_for_world "$tmp/second.png"
sleep 1
xdotool key Escape; sleep 0.6
click_at $PAUSE_LEAVE
sleep 1
second=$(feet_of "$world_file")
python3 - "$first" "$second" <<'PY'
import sys
a = [float(v) for v in sys.argv[1].split()]
b = [float(v) for v in sys.argv[2].split()]
assert abs(a[0] - b[0]) < 0.05 and abs(a[2] - b[2]) < 0.05 and abs(a[1] - b[1]) < 0.6, f"left at {a}, back at {b}"
PY
xdotool mousemove --window "$window" 97 43; sleep 0.3; xdotool click 1
wait_exit_zero "the quit button"
echo "played: left at ($first) with $edits edits, found at ($second); view in $shot"
