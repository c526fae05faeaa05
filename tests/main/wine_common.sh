# Sourced by the tests that run the Windows program under Wine, before xvfb_common.sh:
# what Wine needs on top of the virtual-display harness. The sourcing script calls
# wine_begin, writes wrappers with wine_wrapper, sets game to one of them and sources
# xvfb_common.sh, which starts the game through it as it starts the Linux binary. The
# run's Wine prefix ($WINEPREFIX, made once per run by scripts/windows.sh test) is the
# template: each test works in a private copy of it.
#
# Why a copy of its own: Wine's server creates every socket of its programs, in the network
# namespace the server itself runs in, so a game in a namespace needs a server started
# there (one server per prefix); a test's throwaway root certificate and the tar.exe
# stand-in go into the copy alone; and the copy's APPDATA is the test's, not Wine's. The
# copy is hard links, except the registry files, which are copied (Wine writes nothing
# else of the template in place), so it costs no time, unlike Wine's first start in a
# fresh prefix.
#
#   wine_begin                  the private prefix $wine_prefix; exits 77 with a SKIP line
#                               when there is no run prefix to copy
#   wine_wrapper FILE EXE [crlf | status LAUNCHER]
#                               writes a program FILE that runs EXE under Wine in that prefix,
#                               the harness' Unix paths (APPDATA, the disk audio files)
#                               handed over as Windows ones; with crlf its output's line ends
#                               become Unix ones. The first program run starts the prefix's
#                               server, in its own network namespace. With status, EXE runs
#                               under LAUNCHER (the build's exit_code.exe), and FILE's own
#                               status is the program's Windows exit code (see below).
#   wine_player BUILD EXE       wine_begin, then wrappers for the game EXE of BUILD
#                               ($tools/quarvelle) and hud_points.exe, and the folder
#                               $users ("Bálint") that holds the test's data folder
#   wine_end                    stops the server, removes the copy (call it from the EXIT
#                               trap's hook)
#   winpath PATH                a Unix path as Wine's drive Z: names it
# QV_WINEDEBUG, when set, is the WINEDEBUG of the wrapped programs (e.g. +timestamp,+event,+msg,
# whose traces land in the game's log); Wine's own messages are off otherwise.
WINE_SKIP=77
wine_loader=/usr/lib/wine/wine64
wine_server=/usr/lib/wine/wineserver
# Every Windows program starts with its address randomization off. Wine maps the page of
# shared user data at a fixed address, 0x7ffe0000, as Windows has it; the preloader that
# keeps that address free is not in Debian's package, and the kernel puts the loader's brk
# heap anywhere in the GiB above the loader (0x7d000000). Now and then the heap covers the
# page, and the program ends before it starts ("failed to map the shared user data"; for
# the session's first program, "the Wine prefix took no registry change"). Unrandomized,
# the heap starts right after the loader, far below the page. (A kernel that refuses the
# personality, as some containers' filters do, runs them as before.)
wine_start="'$wine_loader'"
if setarch -R true 2>/dev/null; then wine_start="setarch -R '$wine_loader'"; fi
wine_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
wine_prefix=""
# Wine turns Unix names and variables into UTF-16 by the locale's character set: the data
# folder's non-ASCII letters need a UTF-8 one.
export LC_ALL=C.UTF-8
export WINEDEBUG=-all

winpath() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }

wine_end() {
  [ -n "$wine_prefix" ] || return 0
  # The server's socket is a file: reached from any network namespace. (Wine keeps it
  # under TMPDIR, which the wrappers leave out so that one place holds it.)
  env -u TMPDIR WINEPREFIX="$wine_prefix" "$wine_server" -k >/dev/null 2>&1 || true
  rm -rf "$wine_prefix"
  wine_prefix=""
}

wine_begin() {
  local template=${WINEPREFIX:-}
  if [ -z "$template" ] || [ ! -f "$template/system.reg" ]; then
    echo "SKIP: no Wine prefix made for this run (run through ./scripts/windows.sh test)"
    exit $WINE_SKIP
  fi
  [ -x "$wine_loader" ] || { echo "SKIP: no Wine at $wine_loader"; exit $WINE_SKIP; }
  # The helpers a test runs before its game's display is there (hud_points, the updater's
  # tools) run on the run's virtual display.
  if [ -z "${DISPLAY:-}" ]; then
    echo "SKIP: no virtual display for the Wine session (run through ./scripts/windows.sh test)"
    exit $WINE_SKIP
  fi
  wine_prefix=$(mktemp -d "${TMPDIR:-/tmp}/quarvelle-wine-test.XXXXXX")
  rmdir "$wine_prefix"
  cp -al "$template" "$wine_prefix"
  local reg
  for reg in "$wine_prefix"/*.reg; do cp --remove-destination "$template/$(basename "$reg")" "$reg"; done
  mkdir -p "$wine_prefix/qv"
  export WINEPREFIX=$wine_prefix
  trap wine_end EXIT  # until xvfb_common.sh sets its own trap, whose hook calls wine_end
}

# The session, started by the first program the prefix runs, in that program's network
# namespace: a server that stays while the test runs (until wine_end, or ten minutes after
# its last program when a test died without calling it), so what is set up here holds.
# Each session Wine writes its own APPDATA into the environment every program starts with,
# over the one given: taken out, the harness' folder reaches the game, as a player's own
# APPDATA does on Windows.
#
# One X display at a time: the session's desktop (explorer.exe /desktop) is made on the
# display of the first program that needs it, and every program of the session uses a
# window of that desktop by its X id, the cursor's clip window. A game on another display
# sends that id to its own X server, which has no such window (or another client's), and
# Xlib ends the game with BadWindow (X_UnmapWindow) at its first click, its first grab of
# the mouse or its window's hiding. The tests run helpers (hud_points, the updater's
# tools) before their game's display is there: a program on a display other than the
# desktop's waits until that desktop has closed, which Wine does a second after its last
# program ended, and the next program makes a new one on its own display. A session asked
# to serve two displays at once fails here, saying so, rather than in the game.
wine_session_script() {
  cat <<EOF
exec 9>'$wine_prefix/qv/session.lock'
flock 9
if [ ! -e '$wine_prefix/qv/session' ]; then
  # Nothing started here may hold the lock (or a caller's pipe) open after it.
  '$wine_server' -p600 9>&- </dev/null >/dev/null 2>&1
  $wine_start reg delete 'HKCU\\Volatile Environment' /v APPDATA /f 9>&- </dev/null >/dev/null 2>&1 ||
    { echo "the Wine prefix took no registry change" >&2; exit 1; }
  : >'$wine_prefix/qv/session'
  printf '%s' "\${DISPLAY:-}" >'$wine_prefix/qv/display'
fi
if [ "\$(cat '$wine_prefix/qv/display')" != "\${DISPLAY:-}" ]; then
  desktop_up() {
    local cmdline
    for cmdline in \$(grep -lzx -e /desktop /proc/[0-9]*/cmdline 2>/dev/null); do
      grep -qzxF 'WINEPREFIX=$wine_prefix' "\${cmdline%/cmdline}/environ" 2>/dev/null && return 0
    done
    return 1
  }
  deadline=\$((SECONDS + 120))
  while desktop_up; do
    if [ \$SECONDS -ge \$deadline ]; then
      echo "the Wine session's desktop on display \$(cat '$wine_prefix/qv/display') still serves programs" \\
        "after 120 s: a program on \${DISPLAY:-no display} would fail on its windows" >&2
      exit 1
    fi
    sleep 0.1
  done
  printf '%s' "\${DISPLAY:-}" >'$wine_prefix/qv/display'
fi
exec 9>&-
EOF
}

wine_wrapper() {
  local file=$1 exe=$2 crlf=${3:-} launcher=${4:-}
  {
    echo '#!/usr/bin/env bash'
    echo "# $exe under Wine, with the Unix paths the harness gives turned into Windows ones."
    echo 'set -e'
    echo "export WINEPREFIX='$wine_prefix' WINEDEBUG=${QV_WINEDEBUG:--all} LC_ALL=C.UTF-8"
    # Wine puts its server's socket under TMPDIR: the tests set their own for the data
    # folder's name, and wine_end must find the server where the wrappers started it.
    echo "unset TMPDIR"
    wine_session_script
    # shellcheck disable=SC2016 # written for the wrapper to expand
    echo 'winpath() { local p=$1; printf '"'"'Z:%s'"'"' "${p//\//\\}"; }'
    echo 'value=${APPDATA:-}'
    echo 'case "$value" in /*) export "APPDATA=$(winpath "$value")" ;; esac'
    # SDL reads its variables through the ANSI code page, and its file calls take UTF-8:
    # a folder with a non-ASCII letter (the tests' user folder has one) is then no file
    # to it, so no disk audio device opens, neither speaker nor microphone. Its files are
    # reached through a link with a plain name to their folder instead.
    echo 'for name in SDL_DISKAUDIOFILE SDL_DISKAUDIOFILEIN; do'
    echo '  value=${!name:-}'
    echo '  case "$value" in /*) ;; *) continue ;; esac'
    echo '  if [[ $value = *[![:ascii:]]* ]]; then'
    echo "    link=\$(mktemp -u '$wine_prefix/qv/sdl.XXXXXX')"
    echo '    ln -s "$(dirname "$value")" "$link"'
    echo '    value=$link/$(basename "$value")'
    echo '  fi'
    echo '  export "$name=$(winpath "$value")"'
    echo 'done'
    if [ "$crlf" = status ]; then
      # Wine's server ends a process with SIGKILL when its Unix side is still tearing down
      # a second after its last thread ended, so on a loaded machine the loader's status
      # says 137 for a game that returned 0. The launcher writes down the code Windows
      # kept before it ends; a launcher that wrote nothing leaves the loader's status.
      echo "status_file=\$(mktemp -u '$wine_prefix/qv/status.XXXXXX')"
      echo 'status=0'
      echo "$wine_start '$launcher' \"\$(winpath \"\$status_file\")\" '$exe' \"\$@\" || status=\$?"
      echo 'if [ -s "$status_file" ]; then read -r status <"$status_file" || true; fi'
      echo 'rm -f "$status_file"'
      echo 'exit "$status"'
    elif [ -n "$crlf" ]; then
      echo "$wine_start '$exe' \"\$@\" | tr -d '\\r'"
      echo 'exit ${PIPESTATUS[0]}'
    else
      echo "exec $wine_start '$exe' \"\$@\""
    fi
  } >"$file"
  chmod +x "$file"
}

wine_player() {
  local build=$1 exe=$2
  wine_begin
  tools=$wine_prefix/qv
  wine_wrapper "$tools/quarvelle" "$build/$exe"
  wine_wrapper "$tools/hud_points" "$build/hud_points.exe" crlf
  users=$tools/Bálint
  mkdir -p "$users"
}
