#!/usr/bin/env bash
# The Windows program under Wine as a new player meets it: the Linux play test
# (xvfb_play_test.sh: the title screen, "ÚJ VILÁG", entering the world, walking, digging,
# the bag, leaving through the pause menu, closing and quitting from the title, and the
# second start finding the player where it was left, read from the world file's bytes) run
# on quarvelle.exe, with a data folder under a path that holds a non-ASCII letter, as under
# a Windows user named "Bálint".
# Usage: wine_play_test.sh <build/windows>
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_common.sh"
wine_player "$build" quarvelle.exe
mkdir -p "$build/test-output/wine"
QV_HUD_POINTS=$tools/hud_points TMPDIR=$users "$here/xvfb_play_test.sh" "$tools/quarvelle" "$build/test-output/wine"
