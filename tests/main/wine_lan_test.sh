#!/usr/bin/env bash
# LAN play between the Windows and the Linux program: the Linux LAN test (xvfb_lan_test.sh:
# two network namespaces joined by a veth pair, the guest listing the host's world from its
# beacon and joining, each seeing the other, the 440 Hz tone from the guest's microphone at
# the host's speaker through SDL's disk audio driver, the chat line, the guest's dig in the
# host's world file, and headless Linux guests filling the world) with quarvelle.exe under
# Wine on one side and the Linux build on the other. That both sides understand each other
# is the proof that the wire formats do not depend on the platform.
# Usage: wine_lan_test.sh <build/windows> host|guest [<Linux build>]
#   (host or guest: the side Windows plays; the Linux build is the clone's build/plain
#   unless named). Exits 77 (skipped) without the Linux build or where network namespaces
#   cannot be made.
set -euo pipefail
build=$(cd "$1" && pwd)
side=$2
linux=${3:-$(cd "$(dirname "$0")/../.." && pwd)/build/plain}
here=$(cd "$(dirname "$0")" && pwd)
case "$side" in host | guest) ;; *) echo "the Windows side is host or guest, not $side" >&2; exit 2 ;; esac
for file in quarvelle tests/lan_guest tests/hud_points; do
  [ -x "$linux/$file" ] || { echo "SKIP: no Linux build to play against ($linux/$file)"; exit 77; }
done
source "$here/wine_common.sh"
wine_begin
tools=$wine_prefix/qv
wine_wrapper "$tools/quarvelle.exe" "$build/quarvelle.exe"
# The harness starts every copy as one program, in a data folder of the copy's name: the
# Windows side's is found by it.
cat >"$tools/either" <<EOW
#!/usr/bin/env bash
case "\$APPDATA" in
  */$side/data) exec '$tools/quarvelle.exe' "\$@" ;;
  *) exec '$linux/quarvelle' "\$@" ;;
esac
EOW
chmod +x "$tools/either"
users=$tools/Bálint
mkdir -p "$users" "$build/test-output/wine_lan_$side"
QV_HUD_POINTS=$linux/tests/hud_points TMPDIR=$users \
  "$here/xvfb_lan_test.sh" "$tools/either" "$linux/tests/lan_guest" "$build/test-output/wine_lan_$side"
