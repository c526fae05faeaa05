#!/usr/bin/env bash
# A game run that cannot open its video layer ends with the fixed message and a non-zero
# status, and leaves the settings and the world list in the data folder as they were.
# Usage: startup_failure_test.sh <quarvelle binary>
set -euo pipefail
game=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/Quarvelle"
printf 'master_volume=0.25\nview_distance=5\n' >"$tmp/Quarvelle/config.txt"
printf '3,42,adventure\n' >"$tmp/Quarvelle/worlds.txt"
cp -p "$tmp/Quarvelle/config.txt" "$tmp/config.before"
cp -p "$tmp/Quarvelle/worlds.txt" "$tmp/worlds.before"
status=0
APPDATA="$tmp" SDL_VIDEODRIVER=no-such-driver SDL_AUDIODRIVER=no-such-driver "$game" >"$tmp/out" 2>"$tmp/err" || status=$?
[ "$status" -ne 0 ] || { echo "FAIL: exit status 0 without video" >&2; exit 1; }
head -c 11 "$tmp/err" | grep -qx 'event loop:' || { echo "FAIL: message was: $(cat "$tmp/err")" >&2; exit 1; }
cmp -s "$tmp/config.before" "$tmp/Quarvelle/config.txt" || { echo "FAIL: config.txt changed" >&2; exit 1; }
cmp -s "$tmp/worlds.before" "$tmp/Quarvelle/worlds.txt" || { echo "FAIL: worlds.txt changed" >&2; exit 1; }
[ "$(ls "$tmp/Quarvelle")" = "$(printf 'config.txt\nworlds.txt')" ] || { echo "FAIL: new files: $(ls "$tmp/Quarvelle")" >&2; exit 1; }
echo "ended with status $status: $(cat "$tmp/err")"
