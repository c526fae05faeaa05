#!/usr/bin/env bash
# windows_compare.sh <folder>: runs build/windows/quarvelle.exe under Wine (WINEPREFIX set,
# DISPLAY on a virtual screen) beside build/plain/quarvelle and compares what they write:
# --icon and --dump-sound byte for byte, the --bench vertex total, and for the screenshots
# "none", "village" and "inv" the size (1280 x 720) and the share of differing pixels.
set -uo pipefail
cd "$(dirname "$0")/.."
out=$1
win=build/windows/quarvelle.exe
linux=build/plain/quarvelle
run_win() { ./scripts/wine_run.sh "$win" "$@"; }
status=0
if [ ! -x "$linux" ]; then
  echo "== Windows against Linux: no $linux, comparison skipped"
  exit 0
fi
check() {  # name, then the command's result (0 passes)
  if [ "$2" -eq 0 ]; then echo "   same: $1"; else echo "   DIFFERENT: $1"; status=1; fi
}
echo "== Windows against Linux"
"$linux" --icon "$out/icon_linux.png" >/dev/null && run_win --icon "$out/icon_win.png" >/dev/null
cmp -s "$out/icon_linux.png" "$out/icon_win.png"; check "--icon" $?
for sound in dig pick wood place eat ding rain till; do
  "$linux" --dump-sound "$sound" "$out/${sound}_linux.wav" >/dev/null &&
    run_win --dump-sound "$sound" "$out/${sound}_win.wav" >/dev/null
  cmp -s "$out/${sound}_linux.wav" "$out/${sound}_win.wav"; check "--dump-sound $sound" $?
done
linux_total=$("$linux" --bench | sed -n 's/.*chunk, \([0-9]*\) vertices.*/\1/p')
win_total=$(run_win --bench | tr -d '\r' | sed -n 's/.*chunk, \([0-9]*\) vertices.*/\1/p')
echo "   --bench vertex total: linux $linux_total, windows $win_total"
[ -n "$win_total" ] && [ "$linux_total" = "$win_total" ]; check "--bench vertex total" $?
for scene in none village inv; do
  "$linux" --screenshot "$out/${scene}_linux.png" 1.0 "$scene" >/dev/null &&
    run_win --screenshot "$out/${scene}_win.png" 1.0 "$scene" >/dev/null
  if [ ! -s "$out/${scene}_win.png" ]; then
    check "--screenshot $scene (no picture)" 1
    continue
  fi
  python3 - "$out/${scene}_linux.png" "$out/${scene}_win.png" "$scene" <<'PY' || status=1
import struct, sys, zlib
def read(path):
    data = open(path, "rb").read()
    pos, chunks = 8, {}
    idat = b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR": chunks["size"] = struct.unpack(">II", body[:8]); depth, colour = body[8], body[9]
        if kind == b"IDAT": idat += body
        pos += 12 + length
    w, h = chunks["size"]
    channels = {2: 3, 6: 4}[colour]
    raw = zlib.decompress(idat)
    stride = w * channels
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = prev[x]
            c = prev[x - channels] if x >= channels else 0
            if f == 1: line[x] = (line[x] + a) & 255
            elif f == 2: line[x] = (line[x] + b) & 255
            elif f == 3: line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line)); prev = line
    return (w, h), channels, rows
(sl, cl, linux), (sw, cw, win), scene = read(sys.argv[1]), read(sys.argv[2]), sys.argv[3]
if sw != (1280, 720) or sl != sw or cl != cw:
    print(f"   DIFFERENT: --screenshot {scene}: {sw[0]} x {sw[1]} (linux {sl[0]} x {sl[1]})"); sys.exit(1)
differing = sum(1 for y in range(sw[1]) for x in range(sw[0])
                if linux[y][x * cw:x * cw + 3] != win[y][x * cw:x * cw + 3])
print(f"   --screenshot {scene}: 1280 x 720, {differing} of {sw[0] * sw[1]} pixels differ "
      f"({100.0 * differing / (sw[0] * sw[1]):.3f} %)")
PY
done
exit $status
