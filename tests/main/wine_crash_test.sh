#!/usr/bin/env bash
# Crash safety of the Windows program under Wine: the Linux crash test (xvfb_crash_test.sh)
# run on quarvelle.exe, with fewer kills, since a frame under Wine takes longer: by default
# one copy killed with SIGKILL 5 times, each time somewhere in the autosave period after a
# save made while digging. After each kill the world file must read whole and keep at
# least the edits of the autosave before. The data folder's path holds a non-ASCII letter.
# XVFB_CRASH_COPIES and XVFB_CRASH_KILLS change the split, as on Linux.
# Usage: wine_crash_test.sh <build/windows>
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_common.sh"
wine_begin
tools=$wine_prefix/qv
wine_wrapper "$tools/quarvelle" "$build/quarvelle.exe"
wine_wrapper "$tools/hud_points" "$build/hud_points.exe" crlf
users=$tools/Bálint
mkdir -p "$users"
QV_HUD_POINTS=$tools/hud_points TMPDIR=$users XVFB_CRASH_COPIES=${XVFB_CRASH_COPIES:-1} \
  XVFB_CRASH_KILLS=${XVFB_CRASH_KILLS:-5} "$here/xvfb_crash_test.sh" "$tools/quarvelle"
