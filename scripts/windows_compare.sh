#!/usr/bin/env bash
# windows_compare.sh <folder>: runs build/windows/quarvelle.exe under Wine (WINEPREFIX set,
# DISPLAY on a virtual screen) beside build/plain/quarvelle and compares what they write:
# --icon at both sizes (the default and the 16 x 16 original), --dump-sound for every
# sound name and --screenshot for every scene, byte for byte, and the --bench vertex
# total. The names come from the tables the program itself uses (src/audio/dump.cpp,
# src/screenshot/scenes.cpp), so a new sound or scene is compared as soon as it exists.
# Two screenshots whose bytes differ are decoded, and their share of differing pixels
# printed: a difference of any size fails, since both platforms draw with the same
# software renderer and have given the same pixels.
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
names() {  # the quoted names a table of the program's source lists
  python3 - "$@" <<'PY'
import re, sys
names = re.findall(sys.argv[2], open(sys.argv[1]).read())
if not names: sys.exit(f"windows_compare.sh: no names found in {sys.argv[1]}")
print(" ".join(names))
PY
}
sounds=$(names src/audio/dump.cpp '\{"([a-z-]+)", sound::') || exit 1
scenes=$(names src/screenshot/scenes.cpp '(?:\.name = |hand\(|panel\()"([a-z_]+)"') || exit 1
started=$SECONDS
echo "== Windows against Linux"
for size in 1024 16; do
  "$linux" --icon "$out/icon${size}_linux.png" "$size" >/dev/null &&
    run_win --icon "$out/icon${size}_win.png" "$size" >/dev/null
  cmp -s "$out/icon${size}_linux.png" "$out/icon${size}_win.png"; check "--icon $size" $?
done
for sound in $sounds; do
  "$linux" --dump-sound "$sound" "$out/${sound}_linux.wav" >/dev/null &&
    run_win --dump-sound "$sound" "$out/${sound}_win.wav" >/dev/null
  cmp -s "$out/${sound}_linux.wav" "$out/${sound}_win.wav"; check "--dump-sound $sound" $?
done
linux_total=$("$linux" --bench | sed -n 's/.*chunk, \([0-9]*\) vertices.*/\1/p')
win_total=$(run_win --bench | tr -d '\r' | sed -n 's/.*chunk, \([0-9]*\) vertices.*/\1/p')
echo "   --bench vertex total: linux $linux_total, windows $win_total"
[ -n "$win_total" ] && [ "$linux_total" = "$win_total" ]; check "--bench vertex total" $?
# One scene, both platforms side by side; its lines go to standard output, and its status
# says whether the two agree.
compare_scene() {
  local scene=$1
  "$linux" --screenshot "$out/${scene}_linux.png" 1.0 "$scene" >/dev/null &
  local linux_pid=$!
  run_win --screenshot "$out/${scene}_win.png" 1.0 "$scene" >/dev/null
  wait "$linux_pid"
  if [ ! -s "$out/${scene}_win.png" ] || [ ! -s "$out/${scene}_linux.png" ]; then
    echo "   DIFFERENT: --screenshot $scene (no picture)"
    return 1
  fi
  if cmp -s "$out/${scene}_linux.png" "$out/${scene}_win.png"; then
    echo "   same: --screenshot $scene"
    return 0
  fi
  if python3 - "$out/${scene}_linux.png" "$out/${scene}_win.png" "$scene" <<'PY'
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
sys.exit(1 if differing else 0)
PY
  then
    echo "   same: --screenshot $scene (other bytes, the same pixels)"
    return 0
  fi
  echo "   DIFFERENT: --screenshot $scene (pixels)"
  return 1
}
# The renders take most of the time: a few scenes at once (QV_COMPARE_JOBS, 2 unless set),
# their reports printed in the table's order.
at_once=${QV_COMPARE_JOBS:-2}
for scene in $scenes; do
  while [ "$(jobs -rp | wc -l)" -ge "$at_once" ]; do wait -n; done
  (compare_scene "$scene" >"$out/${scene}.report" 2>&1; echo $? >"$out/${scene}.status") &
done
wait
for scene in $scenes; do
  cat "$out/${scene}.report"
  [ "$(cat "$out/${scene}.status" 2>/dev/null)" = 0 ] || status=1
done
echo "   $(wc -w <<<"$sounds") sounds, $(wc -w <<<"$scenes") scenes, in $((SECONDS - started)) s"
exit $status
