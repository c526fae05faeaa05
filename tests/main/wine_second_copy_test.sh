#!/usr/bin/env bash
# Two copies of the Windows program on one data folder under Wine, as a second double-click
# makes them: the Linux test (xvfb_second_copy_test.sh: the second copy's banner, its
# refused click, the folder freed by a kill -9 of its holder for the next click and the
# next start) run on quarvelle.exe, with the data folder under a path that holds a
# non-ASCII letter.
# Usage: wine_second_copy_test.sh <build/windows>
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_common.sh"
wine_player "$build" quarvelle.exe
mkdir -p "$build/test-output/wine"
# Windows refuses to delete the held lock file to Windows programs only; a Linux rm is not one.
XVFB_KEEP_LOCK_FILE=1 QV_HUD_POINTS=$tools/hud_points TMPDIR=$users "$here/xvfb_second_copy_test.sh" "$tools/quarvelle" "$build/test-output/wine"
