# Sourced by the virtual-display tests: a temporary data folder, an Xvfb display of its
# own (so parallel runs never meet), and the game started on it with SDL's disk audio
# driver in place of a sound card. Sets $tmp, $data, $DISPLAY, $game_pid and $window.
# The sourcing script sets $game (the binary) first.
tmp=$(mktemp -d)
data="$tmp/data/Quarvelle"
xvfb_pid=""
game_pid=""
cleanup() {
  if [ -n "$game_pid" ]; then kill -9 "$game_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  if [ -f "$tmp/game.log" ]; then cat "$tmp/game.log" >&2; fi
  exit 1
}

Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
export DISPLAY=":$(head -n1 "$tmp/display")"

# start_game [settle seconds]: starts the game and waits for its window.
start_game() {
  APPDATA="$tmp/data" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$tmp/audio.raw" "$game" >"$tmp/game.log" 2>&1 &
  game_pid=$!
  window=""
  for _ in $(seq 300); do
    window=$(xdotool search --name '^Quarvelle$' 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && break
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended before its window showed"
    sleep 0.1
  done
  [ -n "$window" ] || fail "no window named Quarvelle"
  sleep "${1:-0}"
}

click_at() {
  xdotool mousemove --window "$window" "$1" "$2"
  sleep 0.3
  xdotool click 1
  sleep 0.5
}
