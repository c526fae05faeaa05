#!/usr/bin/env bash
# Crash safety of the Windows program under Wine: the Linux crash test (xvfb_crash_test.sh)
# run on the Windows program, with fewer kills, since a frame under Wine takes longer: by default
# one copy killed with SIGKILL 5 times, each time somewhere in the autosave period after a
# save made while digging. After each kill the world file must read whole and keep at
# least the edits of the autosave before. The data folder's path holds a non-ASCII letter.
# XVFB_CRASH_COPIES and XVFB_CRASH_KILLS change the split, as on Linux.
# The game killed is quarvelle_test_autosave.exe, the test build whose autosave period is
# the second argument, as for the Linux crash test.
# Usage: wine_crash_test.sh <build/windows> [autosave period in seconds, default 10]
set -euo pipefail
build=$(cd "$1" && pwd)
period=${2:-10}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_common.sh"
wine_player "$build" quarvelle_test_autosave.exe
QV_HUD_POINTS=$tools/hud_points TMPDIR=$users XVFB_CRASH_COPIES=${XVFB_CRASH_COPIES:-1} \
  XVFB_CRASH_KILLS=${XVFB_CRASH_KILLS:-5} "$here/xvfb_crash_test.sh" "$tools/quarvelle" "$period"
