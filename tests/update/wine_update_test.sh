#!/usr/bin/env bash
# The updater on Windows' terms, end to end under Wine on a virtual display. A loopback
# HTTPS server (wine_update_server.py) whose throwaway authority only this test's Wine
# prefix trusts, in that prefix's root store, offers "win64" in its manifest: the archive
# `scripts/windows.sh package` makes. The installed game is quarvelle_loopback.exe (the game
# built to ask that server) as quarvelle.exe, in a folder whose name holds non-ASCII
# letters. The title screen shows the offer; a click downloads a tampered archive first,
# which fails its SHA-256 check: the failure banner shows and nothing is swapped. With the
# real archive served, a click on the failure banner retries: the download is unpacked by
# the System32 tar.exe (a stand-in, as Wine ships none), the program swapped, the old one
# kept as quarvelle_old.exe, and the game relaunches itself: the new program's window
# shows the title screen and quarvelle.exe is the archive's byte for byte. Quit, started
# again, the next start removes quarvelle_old.exe. The game runs under exit_code.exe, so an
# exit status checked is the one the game returned, not the one Wine's loader ended with.
# Usage: wine_update_test.sh <build/windows> <port of quarvelle_loopback.exe's server>
set -euo pipefail
build=$(cd "$1" && pwd)
port=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=$build/test-output/wine_update
mkdir -p "$out"
source "$here/../main/wine_common.sh"
wine_begin
tools=$wine_prefix/qv
cp "$build/wine_tools/tar.exe" "$wine_prefix/drive_c/windows/system32/tar.exe"

# --- The server, and its authority in the prefix's root store.
srv=$tools/server
mkdir -p "$srv"
server_pid=""
stop_server() { if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi; wine_end; }
trap stop_server EXIT
python3 -u "$here/wine_update_server.py" "$srv" "$port" "$srv/requests.log" >"$srv/server.out" 2>&1 &
server_pid=$!
deadline=$((SECONDS + 120))
until grep -qx ready "$srv/server.out" 2>/dev/null; do
  kill -0 "$server_pid" 2>/dev/null || { echo "FAIL: the update server ended: $(cat "$srv/server.out")" >&2; exit 1; }
  [ $SECONDS -lt $deadline ] || { echo "FAIL: the update server did not start" >&2; exit 1; }
  sleep 0.2
done
wine_wrapper "$tools/trust_root" "$build/trust_root.exe" crlf
"$tools/trust_root" "$(winpath "$srv/ca.pem")" "https://localhost:$port/ca.pem" ||
  { echo "FAIL: the prefix does not trust the test's authority" >&2; exit 1; }

# --- The offer: the package, and first a tampered copy of it under its name.
python3 "$root/scripts/windows_package.py" "$build" "$tools/quarvelle-win64.zip" \
  "https://localhost:$port/quarvelle-win64.zip" >"$tools/package.out"
entry=$(sed -n 2p "$tools/package.out")
mkdir -p "$tools/members"
bsdtar -xf "$tools/quarvelle-win64.zip" -C "$tools/members"
cat >"$srv/manifest.json" <<EOF
{"version": "0.2.0", "protocol": 1, "notes": "Wine test",
 "downloads": {"linux64": {"url": "https://localhost:$port/not-this.zip", "sha256": "00"}, $entry}}
EOF
python3 - "$tools/quarvelle-win64.zip" "$srv/quarvelle-win64.zip" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[len(data) // 2] ^= 0xFF  # one byte of the executable's compressed data
open(sys.argv[2], "wb").write(data)
PY

# --- The player's install: the older program (this build's loopback game) and the DLLs.
install=$tools/Játékok/Quarvelle
mkdir -p "$install"
cp "$tools/members"/*.dll "$install/"
cp "$build/quarvelle_loopback.exe" "$install/quarvelle.exe"
wine_wrapper "$tools/quarvelle" "$install/quarvelle.exe" status "$build/exit_code.exe"
wine_wrapper "$tools/hud_points" "$build/hud_points.exe" crlf
export QV_HUD_POINTS=$tools/hud_points
game=$tools/quarvelle
source "$here/../main/xvfb_common.sh"
cleanup_hook=stop_server

# The banner box hangs at y 74, 42 px high, centred, its text from y 89.75: the strip
# above the text is the box's fill alone, green for an offer and red for a failure. It
# shows when two pieces of that strip, left and right of the centre, have the fill's
# colour in one frame while the band just above the box has not (a dark tree behind the
# title can match one piece, not this).
# The box is see-through: over the title world's sky its fill reads far lighter (83 121 87
# in a daytime run) than over a dusk (27 55 30), so it is told by its hue, not one shade.
OFFER='g - r >= 22 and g - b >= 18 and g >= 40'
FAILED='r - g >= 25 and r - b >= 25 and r >= 55'
wait_for_banner() {
  # shellcheck disable=SC2086
  pixel=$(x11 game pixels "$XVFB_WAIT_SECONDS" 560 78 40 8 "$1" 680 78 40 8 "$1" 560 64 160 6 "not ($1)") ||
    fail "$2: not seen within $XVFB_WAIT_SECONDS s (mean $pixel)"
}
start_game
wait_for_title game
wait_for_banner "$OFFER" "the update offer's banner"
capture game "$out/wine_update_offer.png"
grep -q '^GET /manifest.json 200$' "$srv/requests.log" || fail "the manifest was not fetched"

# --- The tampered archive: its digest is not the manifest's.
click_at 640 95
wait_for_banner "$FAILED" "the failure banner after a download whose digest differs"
capture game "$out/wine_update_failed.png"
grep -q '^GET /quarvelle-win64.zip 200$' "$srv/requests.log" || fail "the archive was not fetched"
cmp -s "$install/quarvelle.exe" "$build/quarvelle_loopback.exe" || fail "a download that failed its digest was installed"
[ ! -e "$install/quarvelle_old.exe" ] || fail "a download that failed its digest moved the program aside"

# --- The real archive: a click on the failure banner retries; the game swaps and restarts.
cp "$tools/quarvelle-win64.zip" "$srv/quarvelle-win64.zip"
click_at 640 95
wait_exit game "$XVFB_WAIT_SECONDS" "the update's download and swap"
[ "$(grep -c '^GET /quarvelle-win64.zip 200$' "$srv/requests.log")" -eq 2 ] || fail "the retry fetched no archive"
cmp -s "$install/quarvelle.exe" "$tools/members/quarvelle.exe" || fail "quarvelle.exe is not the archive's program"
# The relaunched program: a window of the same name again, drawn by another process.
deadline=$((SECONDS + XVFB_START_SECONDS))
window=""
while [ -z "$window" ]; do
  window=$("$xvfb_python" "$x11_tool" find Quarvelle 2>/dev/null || true)
  [ $SECONDS -lt $deadline ] || fail "no window of the relaunched program within $XVFB_START_SECONDS s"
  [ -n "$window" ] || sleep 0.2
done
window_of[game]=$window
relaunched=$(xdotool getwindowpid "$window" 2>/dev/null || true)
wait_for_title game
capture game "$out/wine_update_relaunched.png"
# The old program is kept until a start of the new one removes it: the relaunched one
# may have come up while the old one still ran and could not be deleted.
[ -e "$install/quarvelle_old.exe" ] && ! cmp -s "$install/quarvelle_old.exe" "$build/quarvelle_loopback.exe" &&
  fail "quarvelle_old.exe is not the old program"
kept=no
[ -e "$install/quarvelle_old.exe" ] && kept=yes
click_at ${hud[quit]}
deadline=$((SECONDS + XVFB_WAIT_SECONDS))
while "$xvfb_python" "$x11_tool" find Quarvelle >/dev/null 2>&1; do
  [ $SECONDS -lt $deadline ] || fail "the relaunched program did not end after its quit button"
  sleep 0.2
done
if [ -n "$relaunched" ]; then
  while kill -0 "$relaunched" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "the relaunched program's process did not end"
    sleep 0.2
  done
fi

# --- The next start removes the old program.
start_game
wait_for_title game
[ ! -e "$install/quarvelle_old.exe" ] || fail "the next start left quarvelle_old.exe"
click_at ${hud[quit]}
wait_exit game "$XVFB_WAIT_SECONDS" "the quit button"
echo "updated under Wine: a tampered download refused, the package installed by tar and the swap, relaunched" \
  "(old program still there at the relaunch: $kept), quarvelle_old.exe removed at the next start; captures in $out"
