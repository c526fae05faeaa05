#!/usr/bin/env bash
# The command-line modes of the Windows program writing where a player tells them to, in
# folders and files with non-ASCII names: full paths into the folder C:\Játékok of the
# prefix's drive C:, and bare accented names in an accented working folder. Each file must
# be there under that very name, and hold the bytes that the same mode writes under a plain
# name; nothing else may appear beside it (a name garbled through the ANSI code page).
# Usage: wine_tools_test.sh <build/windows>
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_common.sh"
wine_begin
tools=$wine_prefix/qv
wine_wrapper "$tools/quarvelle" "$build/quarvelle.exe" crlf
fail() { echo "FAIL: $*" >&2; exit 1; }

# What each mode writes under a plain name, in a plain folder.
plain=$tools/plain
mkdir -p "$plain"
"$tools/quarvelle" --icon "$(winpath "$plain/icon.png")" 32 >/dev/null || fail "--icon to a plain name"
"$tools/quarvelle" --dump-sound dig "$(winpath "$plain/dig.wav")" >/dev/null || fail "--dump-sound to a plain name"
"$tools/quarvelle" --screenshot "$(winpath "$plain/inv.png")" 1.0 inv >/dev/null || fail "--screenshot to a plain name"

games=$wine_prefix/drive_c/Játékok
work=$games/Bálint
# Empty, whatever the run's prefix holds there (the copy's files are links: removing them
# leaves the run's prefix as it is).
rm -rf "$games"
mkdir -p "$work"
# Each case: the folder the program starts in, the file it must write (relative to
# $games), the plain file holding its bytes, then the arguments.
cases=(
  "$tools|ikon.png|icon.png|--icon|C:\\Játékok\\ikon.png|32"
  "$tools|ütés.wav|dig.wav|--dump-sound|dig|C:\\Játékok\\ütés.wav"
  "$tools|kép.png|inv.png|--screenshot|C:\\Játékok\\kép.png|1.0|inv"
  "$work|Bálint/kép.png|icon.png|--icon|kép.png|32"
  "$work|Bálint/hangő.wav|dig.wav|--dump-sound|dig|hangő.wav"
)
expected=()
for entry in "${cases[@]}"; do
  IFS='|' read -r -a fields <<<"$entry"
  start=${fields[0]} file=${fields[1]} reference=${fields[2]}
  arguments=("${fields[@]:3}")
  output=$(cd "$start" && "$tools/quarvelle" "${arguments[@]}") ||
    fail "quarvelle.exe ${arguments[*]} (from $start) exited with $?: $output"
  [ -f "$games/$file" ] || fail "quarvelle.exe ${arguments[*]} wrote no $file; C:\\Játékok holds: $(cd "$games" && find . -type f)"
  cmp "$games/$file" "$plain/$reference" || fail "$file is not what ${arguments[0]} writes under a plain name"
  expected+=("./$file")
  echo "   $file: $output"
done
listed=$(cd "$games" && find . -type f | LC_ALL=C sort)
wanted=$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)
[ "$listed" = "$wanted" ] || fail "C:\\Játékok holds other files than the ones named: $listed"

# A folder that is not there: no file, a failing exit status.
if (cd "$tools" && "$tools/quarvelle" --icon 'C:\Játékok\Nincs\ikon.png' 32 >/dev/null 2>&1); then
  fail "--icon into a missing folder succeeded"
fi
if (cd "$tools" && "$tools/quarvelle" --dump-sound dig 'C:\Játékok\Nincs\ütés.wav' >/dev/null 2>&1); then
  fail "--dump-sound into a missing folder succeeded"
fi
echo "the command-line modes wrote every non-ASCII name they were given"
