#!/usr/bin/env bash
# A game run that cannot open its video layer ends with the fixed message and a non-zero
# status, and leaves the settings and the world list in the data folder as they were: a
# video driver that is not there, and no window system at all (over ssh, in a container),
# where SDL would fall back to drawing unseen into memory and the game would never end.
# Usage: startup_failure_test.sh <quarvelle binary>
set -euo pipefail
game=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# run <name> <expected stderr, a grep -x pattern> [env and arguments...]
run() {
  local name=$1 expected=$2
  shift 2
  rm -rf "$tmp/Quarvelle" "$tmp/run"
  mkdir -p "$tmp/Quarvelle"
  # An empty runtime folder of its own: no Wayland compositor of the machine's is found.
  mkdir -m 700 "$tmp/run"
  printf 'master_volume=0.25\nview_distance=5\n' >"$tmp/Quarvelle/config.txt"
  printf '3,42,adventure\n' >"$tmp/Quarvelle/worlds.txt"
  cp -p "$tmp/Quarvelle/config.txt" "$tmp/config.before"
  cp -p "$tmp/Quarvelle/worlds.txt" "$tmp/worlds.before"
  local status=0
  # The time-out only stops a game that runs on unseen: it means "broken", not "slow".
  timeout 120 env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER APPDATA="$tmp" XDG_RUNTIME_DIR="$tmp/run" \
    SDL_AUDIODRIVER=no-such-driver "$@" >"$tmp/out" 2>"$tmp/err" || status=$?
  [ "$status" -ne 124 ] || { echo "FAIL: $name: still running after 120 s" >&2; exit 1; }
  [ "$status" -ne 0 ] || { echo "FAIL: $name: exit status 0 without video" >&2; exit 1; }
  [ "$(wc -l <"$tmp/err")" -eq 1 ] && grep -qx "$expected" "$tmp/err" ||
    { echo "FAIL: $name: message was: $(cat "$tmp/err")" >&2; exit 1; }
  cmp -s "$tmp/config.before" "$tmp/Quarvelle/config.txt" || { echo "FAIL: $name: config.txt changed" >&2; exit 1; }
  cmp -s "$tmp/worlds.before" "$tmp/Quarvelle/worlds.txt" || { echo "FAIL: $name: worlds.txt changed" >&2; exit 1; }
  [ "$(ls "$tmp/Quarvelle")" = "$(printf 'config.txt\nworlds.txt')" ] ||
    { echo "FAIL: $name: new files: $(ls "$tmp/Quarvelle")" >&2; exit 1; }
  echo "$name: ended with status $status: $(cat "$tmp/err")"
}

run "missing driver" 'event loop: .*' SDL_VIDEODRIVER=no-such-driver "$game"
run "no display" 'event loop: no display found' "$game"
# An argument that no mode takes starts the game, so it ends the same way.
run "no display, unknown argument" 'event loop: no display found' "$game" --no-such-option
