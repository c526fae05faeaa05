# Sourced by the virtual-display tests: a temporary folder, Xvfb displays of their own (so
# parallel runs never meet), and copies of the game started on them with SDL's disk audio
# driver in place of a sound card. The sourcing script sets $game (the binary) first.
#
# One game (the default): sets $tmp, $data, $DISPLAY, and after start_game $game_pid and
# $window; its log is $tmp/game.log, its speaker $tmp/audio.raw.
#
# Several games: set XVFB_MANY=1 before sourcing, then for each copy NAME call
# open_display NAME and start_game_as NAME [settle]. A copy keeps its data folder,
# log (game.log) and speaker file (audio.raw) in $(game_dir NAME); prefix_of[NAME] (a
# command put before the game, e.g. nsenter into a namespace), mic_of[NAME] (the file the
# disk driver records from) and extra_env_of[NAME] (VAR=value words) may be set before it
# starts. It then has display_of[NAME], pid_of[NAME] and window_of[NAME]; `on NAME cmd`
# runs an X client on its display. Scripts may set cleanup_hook to a function of theirs.
tmp=$(mktemp -d)
data="$tmp/data/Quarvelle"
declare -A display_of=() xvfb_of=() pid_of=() window_of=() prefix_of=() mic_of=() extra_env_of=()
game_pid=""
cleanup_hook=""
cleanup() {
  if [ -n "$cleanup_hook" ]; then "$cleanup_hook" || true; fi
  if [ -n "$game_pid" ]; then kill -9 "$game_pid" 2>/dev/null || true; fi
  local name
  for name in "${!pid_of[@]}"; do
    if [ -n "${pid_of[$name]}" ]; then kill -9 "${pid_of[$name]}" 2>/dev/null || true; fi
  done
  for name in "${!xvfb_of[@]}"; do kill "${xvfb_of[$name]}" 2>/dev/null || true; done
  if [ -z "${XVFB_KEEP:-}" ]; then rm -rf "$tmp"; else echo "kept $tmp" >&2; fi
}
trap cleanup EXIT

# The folder of a copy of the game: the default one ("game") lives in $tmp itself.
game_dir() {
  if [ "$1" = game ]; then echo "$tmp"; else echo "$tmp/$1"; fi
}

fail() {
  echo "FAIL: $*" >&2
  local log
  for log in "$tmp/game.log" "$tmp"/*/game.log; do
    [ -f "$log" ] || continue
    echo "--- $log" >&2
    cat "$log" >&2
  done
  exit 1
}

open_display() {
  local name=$1 dir
  dir=$(game_dir "$name")
  mkdir -p "$dir"
  Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
  xvfb_of[$name]=$!
  for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
  [ -s "$dir/display" ] || fail "Xvfb did not start: $(cat "$dir/xvfb.log")"
  display_of[$name]=":$(head -n1 "$dir/display")"
}

# on NAME command...: an X client on that copy's display.
on() {
  local name=$1
  shift
  DISPLAY="${display_of[$name]}" "$@"
}

# start_game_as NAME [settle seconds]: starts that copy and waits for its window.
start_game_as() {
  local name=$1 dir pid window=""
  dir=$(game_dir "$name")
  mkdir -p "$dir/data"
  # shellcheck disable=SC2086 # the prefix and the extra variables are words on purpose
  ${prefix_of[$name]:-} env DISPLAY="${display_of[$name]}" APPDATA="$dir/data" SDL_AUDIODRIVER=disk \
    SDL_DISKAUDIOFILE="$dir/audio.raw" SDL_DISKAUDIOFILEIN="${mic_of[$name]:-/dev/zero}" \
    ${extra_env_of[$name]:-} "$game" >"$dir/game.log" 2>&1 &
  pid=$!
  pid_of[$name]=$pid
  for _ in $(seq 300); do
    window=$(on "$name" xdotool search --name '^Quarvelle$' 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the game ($name) ended before its window showed"
    sleep 0.1
  done
  [ -n "$window" ] || fail "no window named Quarvelle ($name)"
  window_of[$name]=$window
  sleep "${2:-0}"
}

# click_in NAME x y: a left click at a point of that copy's window.
click_in() {
  on "$1" xdotool mousemove --window "${window_of[$1]}" "$2" "$3"
  sleep 0.3
  on "$1" xdotool click 1
  sleep 0.5
}

# --- The single game of most tests.

# start_game [settle seconds]: starts the game and waits for its window.
start_game() {
  start_game_as game "$@"
  game_pid=${pid_of[game]}
  pid_of[game]=""  # the script owns it as $game_pid from here
  window=${window_of[game]}
}

click_at() {
  xdotool mousemove --window "$window" "$1" "$2"
  sleep 0.3
  xdotool click 1
  sleep 0.5
}

if [ -z "${XVFB_MANY:-}" ]; then
  open_display game
  export DISPLAY="${display_of[game]}"
fi
