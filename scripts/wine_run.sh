#!/usr/bin/env bash
# wine_run.sh <program.exe> [arguments...]: runs a cross-built Windows program under Wine,
# as ctest's emulator for build/windows. The caller gives the run its WINEPREFIX
# (scripts/windows.sh test makes one per run); Wine's own chatter is silenced.
set -euo pipefail
if [ -z "${WINEPREFIX:-}" ]; then
  echo "wine_run.sh: WINEPREFIX is not set (run through ./scripts/windows.sh test)" >&2
  exit 2
fi
export WINEDEBUG=${WINEDEBUG:--all}
# Without address randomization, where the kernel allows it: at random the loader's heap
# can cover the page Wine maps at a fixed address, and the program never starts
# (tests/main/wine_common.sh says more).
if setarch -R true 2>/dev/null; then exec setarch -R /usr/lib/wine/wine64 "$@"; fi
exec /usr/lib/wine/wine64 "$@"
