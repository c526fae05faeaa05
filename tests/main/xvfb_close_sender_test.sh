#!/usr/bin/env bash
# The helper's window-manager close reaches the window even when the X server reads it
# only after the helper has gone: a busy server that finds a connection closed before it
# read the last request drops that request, and a close lost that way looked like a game
# that ignores its window manager. Here a plain X client owns the window, and a third
# client grabs the server between the helper's set-up and its send, so that the server
# reads no one else, until the helper has either ended or waits on the server.
#
# A grab, not SIGSTOP: a stopped server is a stopped job in the test's process group, and
# the kernel sends SIGHUP and SIGCONT to a process group that loses its last parent
# outside it while it holds a stopped job. The X server takes SIGHUP as a reset, -noreset
# or not, and drops every client, the window's owner and the helper with them: the helper
# failed at once, its connection broken, when the run's parent process ended meanwhile.
# Usage: xvfb_close_sender_test.sh <quarvelle binary> (only for its hud_points beside it)
set -euo pipefail
game=$1
source "$(dirname "$0")/xvfb_common.sh"

receiver_pid=""
sender_pid=""
holder_pid=""
stop_clients() {
  local pid
  # The holder first: the grab ends with its connection.
  for pid in "$holder_pid" "$receiver_pid" "$sender_pid"; do
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  done
}
cleanup_hook=stop_clients

# The window's owner: prints the window's id, then a line per ClientMessage it receives
# (a send with no event mask goes to the window's creator).
cat >"$tmp/receiver.py" <<'EOF'
import ctypes, sys, time
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XCreateSimpleWindow.restype = ctypes.c_ulong
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
x.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XPending.argtypes = [ctypes.c_void_p]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
d = x.XOpenDisplay(None)
w = x.XCreateSimpleWindow(d, x.XDefaultRootWindow(d), 0, 0, 64, 64, 0, 0, 0)
x.XMapWindow(d, w)
x.XSync(d, 0)
print(w, flush=True)
event = (ctypes.c_long * 24)()
while True:
    while x.XPending(d):
        x.XNextEvent(d, event)
        if ctypes.cast(event, ctypes.POINTER(ctypes.c_int))[0] == 33:  # ClientMessage
            print("close", flush=True)
    time.sleep(0.01)
EOF
# The helper's own close, held back until a line arrives on its input: by then it has
# connected and made its round trips, so only the send itself is left.
cat >"$tmp/sender.py" <<EOF
import sys
sys.path.insert(0, "$xvfb_here")
import xvfb_x11
screen = xvfb_x11.Screen(sys.argv[1])
screen.x.XInternAtom(screen.dpy, b"WM_PROTOCOLS", 0)
screen.x.XInternAtom(screen.dpy, b"WM_DELETE_WINDOW", 0)
print("ready", flush=True)
sys.stdin.readline()
screen.close()
EOF

# The busy server: grabs it, prints "held" once the grab is in force, and lets go when a
# line arrives on its input.
cat >"$tmp/holder.py" <<'EOF'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XGrabServer.argtypes = [ctypes.c_void_p]
x.XUngrabServer.argtypes = [ctypes.c_void_p]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
d = x.XOpenDisplay(None)
if not d:
    sys.exit("cannot open the display")
x.XGrabServer(d)
x.XSync(d, 0)
print("held", flush=True)
sys.stdin.readline()
x.XUngrabServer(d)
x.XSync(d, 0)
EOF

"$xvfb_python" -u "$tmp/receiver.py" >"$tmp/receiver.out" &
receiver_pid=$!
wait_until "$XVFB_WAIT_SECONDS" "the receiver's window" test -s "$tmp/receiver.out"
window=$(head -n 1 "$tmp/receiver.out")

mkfifo "$tmp/go"
"$xvfb_python" -u "$tmp/sender.py" "$window" <"$tmp/go" >"$tmp/sender.out" &
sender_pid=$!
exec 3>"$tmp/go"
wait_until "$XVFB_WAIT_SECONDS" "the sender's set-up" grep -q ready "$tmp/sender.out"
mkfifo "$tmp/release"
"$xvfb_python" -u "$tmp/holder.py" <"$tmp/release" >"$tmp/holder.out" &
holder_pid=$!
exec 4>"$tmp/release"
wait_until "$XVFB_WAIT_SECONDS" "the server's grab" grep -q held "$tmp/holder.out"
echo go >&3
exec 3>&-
# A sender that only flushes ends now, its close unread; one that waits on the server
# stays. Either way the server goes on once that shows or after a while.
for _ in $(seq 50); do
  kill -0 "$sender_pid" 2>/dev/null || break
  sleep 0.1
done
echo go >&4
exec 4>&-
wait "$holder_pid" || fail "the holder failed"
holder_pid=""
wait "$sender_pid" || fail "the sender failed"
sender_pid=""
wait_until "$XVFB_WAIT_SECONDS" "the close at the window" grep -q close "$tmp/receiver.out"
echo "the close reached the window although the server read it late"
