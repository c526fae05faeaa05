# Sourced by the virtual-display tests and by the scripts under bench/ that reuse them: a
# temporary folder, Xvfb displays of their own (so parallel runs never meet), and copies
# of the game started on them with SDL's disk audio driver in place of a sound card. The
# sourcing script sets $game (the binary) first. Nothing here assumes ctest: the screen
# points come from the hud_points helper, found through $QV_HUD_POINTS or beside the game.
#
# Every wait polls what it checks until a deadline that means "broken", never "slow": on a
# loaded machine a software-rendered frame can take a second. Presses are held until the
# window has drawn frames with them held, since a press shorter than a frame falls between
# two frames' input readings.
#
# One game (the default): sets $tmp, $data, $DISPLAY, and after start_game $game_pid and
# $window; its log is $tmp/game.log, its speaker $tmp/audio.raw.
#
# Several games: set XVFB_MANY=1 before sourcing, then for each copy NAME call
# open_display NAME and start_game_as NAME. A copy keeps its data folder, log (game.log)
# and speaker file (audio.raw) in $(game_dir NAME). Before open_display, prefix_of[NAME]
# may be set (a command put before its display server, its game and its X clients, e.g.
# nsenter into a network namespace); before start_game_as, mic_of[NAME] (the file the disk
# driver records from) and extra_env_of[NAME] (VAR=value words). It then has
# display_of[NAME], pid_of[NAME] and window_of[NAME]; `on NAME cmd` runs an X client on its
# display. The single game's NAME is "game". Scripts may set cleanup_hook to a function.
# Deadlines: XVFB_START_SECONDS (a server or a window to show) and XVFB_WAIT_SECONDS
# (anything else), both 180 unless set, and XVFB_SAVE_SECONDS (a dig in an autosave, 400).
#
# Functions (NAME is a copy's name):
#   open_display NAME                 a virtual display of the copy's own
#   start_game / start_game_as NAME   start it, wait until its window draws frames
#   click_at X Y / click_in NAME X Y  a held left click at a point of the window
#   hold_key [-n NAME] KEY [SECONDS]  a key held SECONDS at least, and over drawn frames
#   press_button NAME BUTTON down|up  a mouse button pressed or released, then frames drawn
#   wait_frames NAME N                waits until the window has drawn N new frames
#   wait_for_pixel NAME "X Y W H" EXPR SECONDS WHAT
#                                     waits until the rectangle's mean colour satisfies EXPR
#                                     (python, of r g b in 0..255); sets $pixel to "r g b"
#   wait_for_capture NAME FILE SECONDS WHAT TEST [ARGS]
#                                     captures the window to FILE until `TEST FILE ARGS` holds
#   wait_for_file FILE SECONDS WHAT   waits until FILE exists and is not empty
#   wait_until SECONDS WHAT COMMAND...   polls until COMMAND succeeds
#   file_stamp FILE; wait_for_file_change FILE STAMP SECONDS WHAT
#                                     waits until FILE differs from the stamp taken before
#   wait_for_log_line NAME REGEX SECONDS WHAT   waits for a line of the copy's game.log
#   first_visit NAME FILE            opens the copy's first world and leaves it, until its
#                                     world file FILE is written anew
#   wait_exit NAME SECONDS WHAT       waits for the copy to end, fails unless its status is 0
#   close_window NAME                 WM_DELETE_WINDOW, as a window manager's close button
#   capture NAME FILE                 the window as a PNG
#   mean_rgb FILE "WxH+X+Y"           a capture rectangle's mean colour as "r g b"
#   world_shows FILE / hotbar_shows NAME   a world view's terrain / its hotbar's gold frame
#   wait_for_title NAME [SECONDS]     waits until the title screen shows (its quit button)
#   hotbar_items_of SHOT OUT; hotbar_items_differ OUT SHOT
#                                     the hotbar's slots cut out; a later view's differ
#   wait_for_edits FILE N SECONDS WHAT   waits until a save of FILE holds more than N edits
#   kill_game NAME                    SIGKILL, and the release of a button left held
#   fail MESSAGE                      prints it and the copies' logs, ends the script
# Screen points, from the game's layout code: ${hud[quit]}, ${hud[new_world]},
# ${hud[first_card]}, ${hud[pause_leave]}, ${hud[lan_tile]}, ${hud[look_button]},
# ${hud[look_hat_next]}, ${hud[look_done]} ("x y"), and rectangles
# ("x y w h") ${hud[hotbar_frame]}, ${hud[hotbar_items]}, ${hud[lan_tile_left_edge]},
# ${hud[lan_tile_right_edge]}, ${hud[toast_full_text]}, ${hud[quit_fill]},
# ${hud[look_fill]}.
xvfb_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
x11_tool="$xvfb_here/xvfb_x11.py"
# The helpers run python3 many times a second: the system's own, not a version manager's
# shim, whose start-up alone takes long on a loaded machine.
xvfb_python=$(command -v /usr/bin/python3 || command -v python3)
python3() { "$xvfb_python" "$@"; }
tmp=$(mktemp -d)
data="$tmp/data/Quarvelle"
declare -A display_of=() xvfb_of=() pid_of=() window_of=() prefix_of=() mic_of=() extra_env_of=() hud=()
game_pid=""
cleanup_hook=""
# Deadlines: long enough for a machine at many times its core count, short enough that a
# hung game ends the test well inside its ctest timeout.
XVFB_START_SECONDS=${XVFB_START_SECONDS:-180}
XVFB_WAIT_SECONDS=${XVFB_WAIT_SECONDS:-180}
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

# fail MESSAGE: prints it and the copies' logs (only $fail_logs_of's when set), and ends
# the script (or the background subshell it runs in).
fail_logs_of=""
fail() {
  echo "FAIL: $*" >&2
  local log logs=("$tmp/game.log" "$tmp"/*/game.log)
  if [ -n "$fail_logs_of" ]; then logs=("$(game_dir "$fail_logs_of")/game.log"); fi
  for log in "${logs[@]}"; do
    [ -f "$log" ] || continue
    echo "--- $log" >&2
    cat "$log" >&2
  done
  exit 1
}

# The points of the screens at the window's 1280 x 720.
hud_points=${QV_HUD_POINTS:-$(dirname "$game")/tests/hud_points}
[ -x "$hud_points" ] || fail "no hud_points helper at $hud_points (build it, or set QV_HUD_POINTS)"
"$hud_points" 1280 720 >"$tmp/hud_points.txt" || fail "$hud_points failed"
export XVFB_HUD_POINTS_FILE="$tmp/hud_points.txt"  # for the python helpers
while read -r name values; do hud[$name]=$values; done <"$tmp/hud_points.txt"

# open_display NAME: an Xvfb of the copy's own. Its number is picked here, from 100 up at
# random, and the server's lock file keeps two tests off one number: with -displayfd the
# server takes no lock and tells numbers apart only by their abstract sockets, which are
# private to a network namespace, so servers started in different namespaces (every test
# runs in one of its own) took the same number and stole each other's socket path in /tmp,
# the one that clients in yet another namespace (the LAN test's games) connect through.
open_display() {
  local name=$1 dir attempt number pid deadline
  dir=$(game_dir "$name")
  mkdir -p "$dir"
  for attempt in $(seq 50); do
    number=$((100 + (RANDOM * 32768 + RANDOM) % 30000))
    # In the copy's own network namespace (its prefix) where it has one.
    # -noreset: by default the server starts over whenever its last client leaves, and a
    # client that connects during that (the game, after a helper's check) is cut off; the
    # key repeat setting would go with it.
    # shellcheck disable=SC2086 # the prefix is words on purpose
    ${prefix_of[$name]:-} Xvfb ":$number" -screen 0 1280x720x24 -nolisten tcp -noreset >"$dir/xvfb.log" 2>&1 &
    pid=$!
    deadline=$((SECONDS + XVFB_START_SECONDS))
    while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
      if ${prefix_of[$name]:-} env DISPLAY=":$number" "$xvfb_python" "$x11_tool" ping 2>/dev/null; then
        xvfb_of[$name]=$pid
        display_of[$name]=":$number"
        on "$name" "$xvfb_python" "$x11_tool" norepeat || fail "cannot turn key repeat off on :$number"
        return 0
      fi
      sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    # A server of that number already runs: another try at another number.
    grep -q "already active" "$dir/xvfb.log" || [ $SECONDS -lt $deadline ] ||
      fail "Xvfb did not start: $(cat "$dir/xvfb.log")"
  done
  fail "no free display number for Xvfb: $(cat "$dir/xvfb.log")"
}

# on NAME command...: an X client on that copy's display, in its network namespace.
on() {
  local name=$1
  shift
  # shellcheck disable=SC2086 # the prefix is words on purpose
  ${prefix_of[$name]:-} env DISPLAY="${display_of[$name]}" "$@"
}

# The pid of a copy, whether the script holds it as $game_pid or in pid_of.
pid_of_copy() {
  if [ "$1" = game ] && [ -n "$game_pid" ]; then echo "$game_pid"; else echo "${pid_of[$1]:-}"; fi
}

x11() {
  local name=$1 cmd=$2
  shift 2
  on "$name" "$xvfb_python" "$x11_tool" "$cmd" "${window_of[$name]}" "$@"
}

# wait_frames NAME N: the window has drawn N frames since the call.
wait_frames() {
  x11 "$1" frames "$2" "$XVFB_WAIT_SECONDS" || fail "the $1 drew no frame for $XVFB_WAIT_SECONDS s"
}

# start_game_as NAME: starts that copy, waits for its window and for frames drawn in it,
# so that it takes input. (An old second argument, seconds to settle, is not needed.) A
# copy may share another's display (display_of set alike, open_display called once): its
# window is then the one of the game's name that no other copy has.
start_game_as() {
  local name=$1 dir pid window="" known=()
  for dir in "${!window_of[@]}"; do
    # A copy gone has no window, and the server may give its id to a new one.
    [ "$dir" != "$name" ] && [ -n "$(pid_of_copy "$dir")" ] || continue
    if [ "${display_of[$dir]:-}" = "${display_of[$name]}" ]; then known+=("${window_of[$dir]}"); fi
  done
  dir=$(game_dir "$name")
  mkdir -p "$dir/data"
  # shellcheck disable=SC2086 # the prefix and the extra variables are words on purpose
  ${prefix_of[$name]:-} env DISPLAY="${display_of[$name]}" APPDATA="$dir/data" SDL_AUDIODRIVER=disk \
    SDL_DISKAUDIOFILE="$dir/audio.raw" SDL_DISKAUDIOFILEIN="${mic_of[$name]:-/dev/zero}" \
    ${extra_env_of[$name]:-} "$game" >"$dir/game.log" 2>&1 &
  pid=$!
  pid_of[$name]=$pid
  local deadline=$((SECONDS + XVFB_START_SECONDS))
  while [ $SECONDS -lt $deadline ]; do
    window=$(on "$name" timeout 30 "$xvfb_python" "$x11_tool" find Quarvelle "${known[@]}" 2>/dev/null || true)
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the game ($name) ended before its window showed"
    sleep 0.1
  done
  [ -n "$window" ] || fail "no window named Quarvelle ($name) after $XVFB_START_SECONDS s"
  window_of[$name]=$window
  wait_frames "$name" 2
}

# click_in NAME x y: a left click at a point of that copy's window, held over frames.
click_in() {
  x11 "$1" click "$2" "$3" 1 || fail "clicking at ($2, $3) in the $1 failed"
}

# hold_key [-n NAME] KEY [SECONDS]: the single game's unless a copy is named.
hold_key() {
  local name=game
  if [ "$1" = -n ]; then name=$2; shift 2; fi
  x11 "$name" key "$1" "${2:-0}" || fail "pressing $1 in the $name failed"
}

press_button() {
  x11 "$1" button "$2" "$3" || fail "button $2 $3 in the $1 failed"
}

# click_until_world NAME TRIES SECONDS X Y: clicks at (X, Y) until the gold hotbar frame of
# a world shows, waiting SECONDS after each click, at most TRIES times; false if it never
# does. A player clicks again when a click changed nothing; a slow frame can let one fall.
click_until_world() {
  local name=$1 tries=$2 seconds=$3 x=$4 y=$5 attempt
  for attempt in $(seq "$tries"); do
    click_in "$name" "$x" "$y"
    # shellcheck disable=SC2086 # the rectangle is four words
    x11 "$name" pixel ${hud[hotbar_frame]} "$HOTBAR_GOLD" "$seconds" >/dev/null && return 0
    echo "the $name: no world $seconds s after click $attempt at ($x, $y)"
  done
  return 1
}

wait_for_pixel() {
  local name=$1 rect=$2 test=$3 seconds=$4 what=$5
  # shellcheck disable=SC2086 # the rectangle is four words
  pixel=$(x11 "$name" pixel $rect "$test" "$seconds") || fail "$what: not seen within $seconds s (mean $pixel)"
}

capture() { on "$1" import -window "${window_of[$1]}" "$2" 2>/dev/null; }

# capture_within NAME FILE SECONDS CHECK...: captures until CHECK passes on the picture;
# false once SECONDS have gone by.
capture_within() {
  local name=$1 file=$2 seconds=$3
  shift 3
  local deadline=$((SECONDS + seconds))
  while :; do
    if capture "$name" "$file" && [ -s "$file" ] && "$@" "$file"; then return 0; fi
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}

wait_for_capture() {
  local name=$1 file=$2 seconds=$3 what=$4
  shift 4
  capture_within "$name" "$file" "$seconds" "$@" || fail "$what: not seen within $seconds s (last capture $file)"
}

wait_for_file() {
  local deadline=$((SECONDS + $2))
  until [ -s "$1" ]; do
    [ $SECONDS -lt $deadline ] || fail "$3: no $1 within $2 s"
    sleep 0.1
  done
}

# wait_until SECONDS WHAT COMMAND...: polls until COMMAND succeeds.
wait_until() {
  local seconds=$1 what=$2 deadline=$((SECONDS + $1))
  shift 2
  until "$@"; do
    [ $SECONDS -lt $deadline ] || fail "$what: not so within $seconds s"
    sleep 0.1
  done
}

# A file's identity and contents' stamp: a rewrite by rename or in place both change it.
file_stamp() { stat -c '%i %s %.9Y' "$1" 2>/dev/null || echo none; }

wait_for_file_change() {
  local file=$1 stamp=$2 deadline=$((SECONDS + $3))
  while [ "$(file_stamp "$file")" = "$stamp" ]; do
    [ $SECONDS -lt $deadline ] || fail "$4: $file unchanged for $3 s"
    sleep 0.1
  done
}

# Leaving shows the title at once; the world file comes once the last save is written.
first_visit() {
  local name=$1 file=$2 stamp
  click_in "$name" ${hud[first_card]}
  wait_for_pixel "$name" "${hud[hotbar_frame]}" "$HOTBAR_GOLD" "$XVFB_WAIT_SECONDS" "the $name's world"
  stamp=$(file_stamp "$file")
  hold_key -n "$name" Escape
  click_in "$name" ${hud[pause_leave]}
  wait_for_title "$name"
  wait_for_file_change "$file" "$stamp" "$XVFB_SAVE_SECONDS" "leaving the world wrote no world file"
}

wait_for_log_line() {
  local log deadline=$((SECONDS + $3))
  log="$(game_dir "$1")/game.log"
  until grep -qE -- "$2" "$log" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "$4: no line matching '$2' in $log within $3 s"
    sleep 0.1
  done
}

# wait_exit NAME SECONDS WHAT: the copy ends by itself, with status 0.
wait_exit() {
  local name=$1 pid status=0 deadline=$((SECONDS + $2))
  pid=$(pid_of_copy "$name")
  while kill -0 "$pid" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "the $name did not end within $2 s after $3"
    sleep 0.1
  done
  wait "$pid" || status=$?
  if [ "$name" = game ]; then game_pid=""; fi
  pid_of[$name]=""
  [ "$status" -eq 0 ] || fail "the $name's exit status was $status after $3"
}

close_window() { x11 "$1" close; }

# SIGKILL, then the left button released in case the copy died with it held: the X server
# keeps a fake press for the next window. xdotool can wait on the server for good once the
# window is gone, so the release is bounded.
kill_game() {
  local pid
  pid=$(pid_of_copy "$1")
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [ "$1" = game ]; then game_pid=""; fi
  pid_of[$1]=""
  on "$1" timeout 5 xdotool mouseup 1 >/dev/null 2>&1 || true
}

mean_rgb() {
  convert "$1" -crop "$2" +repage -scale 1x1! -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]\n' info:
}

# Terrain in the lower middle of a world view: the first frames show sky until the
# columns stream in.
world_shows() {
  local lit
  lit=$(convert "$1" -crop 1280x200+0+300 +repage -scale 160x25! -colorspace Gray -format '%[fx:standard_deviation]' info:)
  awk -v s="$lit" 'BEGIN { exit !(s > 0.03) }'
}

# The selected hotbar slot's gold frame: only a world frame has it.
HOTBAR_GOLD='r >= 150 and r > b and g > b'
hotbar_shows() {
  # shellcheck disable=SC2086 # the rectangle is four words
  x11 "$1" pixel ${hud[hotbar_frame]} "$HOTBAR_GOLD" 0 >/dev/null 2>&1
}

# The hotbar's nine slots cut from a capture, and whether a later capture's differ from
# such a cut: a dug block joined a stack or took a free slot. The slots are translucent,
# so the world moving behind them changes them too: this confirms a dig that the world
# file shows, and never decides alone when one has happened.
hotbar_items_of() {
  # shellcheck disable=SC2086 # the rectangle is four words
  set -- "$1" "$2" ${hud[hotbar_items]}
  convert "$1" -crop "$5x$6+$3+$4" +repage "$2"
}
hotbar_items_differ() {
  local before=$1 shot=$2 changed
  hotbar_items_of "$shot" "$shot.items.png"
  changed=$(compare -metric AE -fuzz 10% "$before" "$shot.items.png" null: 2>&1 || true)
  [ "${changed%% *}" -gt 20 ] 2>/dev/null
}

# wait_for_edits FILE N SECONDS WHAT: waits until FILE, as the game last wrote it, reads
# whole with more than N block edits; prints their count. A dig reaches the file with the
# next autosave, so this is how long a press must be held for a block to count as dug.
# The game's clock advances at most 0.1 s a frame: at a frame a second a block and the
# ten seconds to the next autosave take a hundred times their length. No dig and save
# takes XVFB_SAVE_SECONDS unless broken.
XVFB_SAVE_SECONDS=${XVFB_SAVE_SECONDS:-400}
wait_for_edits() {
  local file=$1 n=$2 what=$4 stamp=none now count deadline=$((SECONDS + $3))
  while [ $SECONDS -lt $deadline ]; do
    now=$(file_stamp "$file")
    if [ "$now" != "$stamp" ]; then
      stamp=$now
      count=$(python3 "$xvfb_here/world_file.py" count "$file" 2>/dev/null || echo 0)
      if [ "$count" -gt "$n" ]; then echo "$count"; return 0; fi
    fi
    sleep 0.1
  done
  fail "$what: no save of $file with more than $n edits within $3 s"
}

# The title screen: the fills of its quit (dark red) and appearance (slate) buttons, both
# in their corners at once, as no world view shows them.
TITLE_QUIT='abs(r - 143) <= 14 and abs(g - 101) <= 14 and abs(b - 103) <= 14'
TITLE_LOOK='abs(r - 94) <= 14 and abs(g - 94) <= 14 and abs(b - 110) <= 14'
wait_for_title() {
  local seconds=${2:-$XVFB_WAIT_SECONDS}
  # shellcheck disable=SC2086 # the rectangles are four words each
  pixel=$(x11 "$1" pixels "$seconds" ${hud[quit_fill]} "$TITLE_QUIT" ${hud[look_fill]} "$TITLE_LOOK") ||
    fail "the title screen on the $1: not seen within $seconds s (quit button $pixel)"
}

# --- The single game of most tests.

start_game() {
  start_game_as game
  game_pid=${pid_of[game]}
  pid_of[game]=""  # the script owns it as $game_pid from here
  window=${window_of[game]}
}

click_at() { click_in game "$1" "$2"; }

if [ -z "${XVFB_MANY:-}" ]; then
  open_display game
  export DISPLAY="${display_of[game]}"
fi
