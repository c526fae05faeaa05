#!/usr/bin/env bash
# The zip a Windows player downloads, installed by the updater's own code under Wine. The
# archive is made by scripts/windows_package.py from the build, as `scripts/windows.sh
# package` makes it. A player's first install is that zip unpacked into a folder whose name
# holds non-ASCII letters, with another build's quarvelle.exe in it as the older version.
# update_install.exe then runs the updater's unpack (the System32 tar.exe), pick and swap on
# the archive: the installed quarvelle.exe must be the archive's byte for byte, the old one
# kept as quarvelle_old.exe, nothing staged left behind. Last the installed program starts
# from its folder (Windows finds its DLLs beside it), shows the title screen, has removed
# quarvelle_old.exe at its start, and ends through its window's close button.
# Usage: wine_package_test.sh <build/windows>
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
source "$here/../main/wine_common.sh"
wine_begin
tools=$wine_prefix/qv
# The stand-in for Windows' own tar, where the updater runs it from.
cp "$build/wine_tools/tar.exe" "$wine_prefix/drive_c/windows/system32/tar.exe"

work=$tools/Játékok
mkdir -p "$work"
zip=$work/quarvelle-win64.zip
python3 "$root/scripts/windows_package.py" "$build" "$zip" | tee "$work/package.out" ||
  { echo "FAIL: packaging failed" >&2; exit 1; }
grep -qE '^"win64": \{"url": "[^"]+", "sha256": "[0-9a-f]{64}"\}$' "$work/package.out" ||
  { echo "FAIL: no manifest entry printed" >&2; exit 1; }
[ "$(sha256sum "$zip" | cut -d' ' -f1)" = "$(sed -n 's/.*"sha256": "\([0-9a-f]*\)".*/\1/p' "$work/package.out")" ] ||
  { echo "FAIL: the printed digest is not the archive's" >&2; exit 1; }

# The player's install: the zip unpacked, an older program in place of its quarvelle.exe.
install=$work/Quarvelle
mkdir -p "$install" "$work/members"
bsdtar -xf "$zip" -C "$work/members"
cp "$work/members"/* "$install/"
cp "$build/quarvelle.exe" "$install/quarvelle.exe"  # the build's own, debugging information and all
cmp -s "$install/quarvelle.exe" "$work/members/quarvelle.exe" &&
  { echo "FAIL: the older program is the archive's already" >&2; exit 1; }
for dll in "$install"/*.dll; do
  [ -f "$build/$(basename "$dll")" ] || { echo "FAIL: $(basename "$dll") in the zip is not the build's" >&2; exit 1; }
done
[ -f "$install/SDL2.dll" ] || { echo "FAIL: the zip lacks SDL2.dll" >&2; exit 1; }

wine_wrapper "$tools/update_install" "$build/update_install.exe" crlf
installed=$("$tools/update_install" "$(winpath "$zip")" "$(winpath "$install/quarvelle.exe")") ||
  { echo "FAIL: the updater's unpack and swap failed: $installed" >&2; exit 1; }
[ "$installed" = "installed quarvelle.exe" ] || { echo "FAIL: the updater picked '$installed'" >&2; exit 1; }
cmp "$install/quarvelle.exe" "$work/members/quarvelle.exe" || { echo "FAIL: the installed program is not the zip's" >&2; exit 1; }
cmp "$install/quarvelle_old.exe" "$build/quarvelle.exe" || { echo "FAIL: the old program was not kept" >&2; exit 1; }
[ ! -e "$install/quarvelle.exe.new" ] || { echo "FAIL: a staged copy was left behind" >&2; exit 1; }

# The installed program on a virtual display of its own.
wine_wrapper "$tools/quarvelle" "$install/quarvelle.exe"
wine_wrapper "$tools/hud_points" "$build/hud_points.exe" crlf
export QV_HUD_POINTS=$tools/hud_points
game=$tools/quarvelle
source "$here/../main/xvfb_common.sh"
cleanup_hook=wine_end
start_game
wait_for_title game
[ ! -e "$install/quarvelle_old.exe" ] || fail "the installed program's start left quarvelle_old.exe"
capture game "$build/test-output/wine_package_title.png"
close_window game
wait_exit game "$XVFB_WAIT_SECONDS" "closing the installed program's window"
echo "installed $(sed -n 1p "$work/package.out"); the installed program started and removed quarvelle_old.exe"
