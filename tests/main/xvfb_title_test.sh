#!/usr/bin/env bash
# The real program on a virtual X display: it opens its 1280 x 720 window on the title
# world (sky and terrain, not a black frame), and ends with status 0 both when the window
# manager asks it to close and when the title screen's quit button is clicked.
# Usage: xvfb_title_test.sh <quarvelle binary> <output folder>
set -euo pipefail
game=$1
out=$2
mkdir -p "$out"
source "$(dirname "$0")/xvfb_common.sh"

# Sends WM_DELETE_WINDOW, as a window manager's close button does.
close_window() {
  python3 - "$1" <<'EOF'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 24)]
d = x.XOpenDisplay(None)
w = int(sys.argv[1])
ev = ClientMessage()
ev.type = 33  # ClientMessage
ev.window = w
ev.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
ev.format = 32
ev.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, w, 0, 0, ctypes.byref(ev))
x.XFlush(d)
x.XCloseDisplay(d)
EOF
}

# Waits until the capture shows terrain under the sky (the first frames stream the world in).
wait_for_title_world() {
  local shot=$1
  for _ in $(seq 120); do
    import -window "$window" "$shot" 2>/dev/null || true
    if [ -s "$shot" ]; then
      local green
      green=$(convert "$shot" -crop 1280x300+0+420 +repage -scale 160x38! -fx '(g>r && g>b && g>0.08)?1:0' \
        -format '%[fx:mean]' info:)
      if awk -v g="$green" 'BEGIN { exit !(g > 0.15) }'; then return 0; fi
    fi
    sleep 0.25
  done
  fail "the title world never appeared"
}

wait_exit_zero() {
  local status=0
  for _ in $(seq 200); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$game_pid" 2>/dev/null && fail "the game did not end after $1"
  wait "$game_pid" || status=$?
  game_pid=""
  [ "$status" -eq 0 ] || fail "exit status $status after $1: $(cat "$tmp/game.log")"
}

# --- First run: capture the title world, then close the window.
start_game
shot="$out/xvfb_title.png"
wait_for_title_world "$shot"
size=$(identify -format '%wx%h' "$shot")
[ "$size" = "1280x720" ] || fail "window is $size, not 1280x720"
# The sky at the top edge, clear of the title text: bright enough and blue at least as
# strong as red, as every sky colour of the day is.
read -r r g b < <(convert "$shot" -crop 40x6+620+2 +repage -scale 1x1! -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]\n' info:)
[ "$b" -ge 60 ] && [ "$b" -ge "$r" ] || fail "top edge is ($r, $g, $b), not sky"
mean=$(convert "$shot" -colorspace Gray -format '%[fx:mean]' info:)
awk -v m="$mean" 'BEGIN { exit !(m > 0.08) }' || fail "the frame is black (mean $mean)"
[ -s "$tmp/data/Quarvelle/worlds.txt" ] && fail "the title screen wrote a world list"
close_window "$window"
wait_exit_zero "the close request"

# --- Second run: the quit button ("KILÉPÉS", top left) ends the program too.
start_game
wait_for_title_world "$tmp/second.png"
xdotool mousemove --window "$window" 97 43
sleep 0.3
xdotool click 1
wait_exit_zero "the quit button"
echo "title world captured in $shot ($size, sky $r $g $b)"
