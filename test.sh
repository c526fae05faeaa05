#!/usr/bin/env bash
# Builds Quarvelle plain and under AddressSanitizer/UBSan and runs the whole test
# suite in both, inside a network namespace with only loopback, and the suites that start
# threads under ThreadSanitizer; then builds with clang
# and runs the golden tests there, runs each fuzz target briefly (FUZZ_SECONDS,
# default 5), and cross-builds the Windows program and runs its tests under Wine
# (QV_WINDOWS=0 leaves that out). Installs what is missing. Ends with the seconds each
# step took, every test that failed its first run (a retry that passed included) with
# the last lines of that run, and the closing lines of every ctest run.
#
# The virtual-display tests (label xvfb) spend most of their minutes waiting on a window,
# so they run in the background while the other builds compile at the lowest priority:
# the game's frames keep the processor they need, the compilers take what is left. The
# suites themselves run only after them, at full speed and on their own.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 2)
logs=build/test-logs
status=0
timings=()
summaries=()

# timed <label> <command...>: runs a step, keeps its seconds for the closing table and
# marks the run failed when the step fails.
timed() {
  local label=$1 start=$SECONDS rc=0
  shift
  "$@" || rc=$?
  timings+=("$(printf '%-28s %5d s%s' "$label" $((SECONDS - start)) "$([ $rc -eq 0 ] || echo '  FAILED')")")
  if [ $rc -ne 0 ]; then status=1; fi
  return 0
}

# windows_tests: the Windows suites under Wine and the comparison with the Linux program
# (scripts/windows.sh test, which runs its own namespace), kept in build/test-logs/windows.log.
windows_tests() {
  ./scripts/windows.sh test 2>&1 | tee "$logs/windows.log"
  return "${PIPESTATUS[0]}"
}

# suite <name> <ctest arguments...>: one ctest run inside the test namespace, its output
# kept in build/test-logs/<name>.log for the closing summary.
suite() {
  local name=$1
  shift
  ./scripts/netns.sh ctest --output-on-failure "$@" 2>&1 | tee "$logs/$name.log"
  return "${PIPESTATUS[0]}"
}

# first_run_failures <ctest log>: each test whose first run failed, as a line
# "--- <test>: <first result>; retry: <last result or none>", then the last lines that
# run printed. ctest marks a test's first run with its place in the run ("3/40 Test #7:")
# and its reruns without one; with --output-on-failure a run's output follows its line.
first_run_failures() {
  [ -f "$1" ] || return 0
  awk -v keep=15 '
    function result(line) { sub(/^.*: [^ ]+ \.+ */, "", line); sub(/^\*+/, "", line); gsub(/  +/, " ", line); return line }
    function test_name(line) { sub(/^.*Test +#[0-9]+: /, "", line); sub(/ .*/, "", line); return line }
    function close_run() { current = "" }
    /^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: / {
      close_run()
      t = test_name($0)
      if ($0 !~ / Passed +[0-9.]+ sec/ && $0 !~ /Skipped|Disabled/) {
        order[++failed] = t; first[t] = result($0); lines[t] = 0; current = t
      }
      next
    }
    /^ +Test +#[0-9]+: / { close_run(); retry[test_name($0)] = result($0); next }
    /^ +Start +[0-9]+: / || /tests passed, [0-9]+ tests failed out of/ { close_run(); next }
    current != "" { out[current, ++lines[current]] = $0 }
    END {
      for (i = 1; i <= failed; i++) {
        t = order[i]
        n = lines[t]
        while (n > 0 && out[t, n] ~ /^[[:space:]]*$/) n--
        print "--- " t ": " first[t] "; retry: " (t in retry ? retry[t] : "none")
        for (j = (n > keep ? n - keep + 1 : 1); j <= n; j++) print "    " out[t, j]
      }
    }' "$1"
}

timed "set-up" ./scripts/setup.sh
mkdir -p "$logs"
timed "build plain" ./scripts/build.sh plain

export ASAN_OPTIONS="abort_on_error=0:detect_leaks=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# A race report ends the test that met it, so it fails; the suppressions name libraries
# outside the project only, each with its reason.
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp"

# A virtual-display test that fails is run once more before it counts: they drive a
# software-rendered window by its timing, and a slow first frame can miss their wait.
# Every other test passes on its first run.
echo "== tests: plain, virtual display (in the background; output when they end)"
# The builds beside them yield to the game's frames; once the tests end, root hands the
# compilers still running their normal priority back, so a busy machine cannot starve
# them. Without root the priority cannot rise again, so it drops less.
nice_beside=10
if [ "$(id -u)" -eq 0 ]; then nice_beside=19; fi
descendants() { local p; for p in $(pgrep -P "$1"); do echo "$p"; descendants "$p"; done; }
beside_xvfb() {
  if [ -f "$logs/plain-xvfb.rc" ]; then "$@"; else nice -n "$nice_beside" "$@"; fi
}
rm -f "$logs/plain-xvfb.rc" "$logs"/*.log
xvfb_start=$SECONDS
( rc=0
  suite plain-xvfb --test-dir build/plain -L xvfb --repeat until-pass:2 >/dev/null || rc=$?
  echo $rc >"$logs/plain-xvfb.rc"
  if [ "$(id -u)" -eq 0 ]; then
    # shellcheck disable=SC2046
    renice -n 0 -p $(descendants $$) >/dev/null 2>&1 || true
  fi ) &
xvfb_pid=$!

timed "build asan (beside xvfb)" beside_xvfb ./scripts/build.sh asan
timed "build tsan (beside xvfb)" beside_xvfb ./scripts/build.sh tsan
timed "build clang (beside xvfb)" beside_xvfb ./scripts/clang_golden.sh --build-only
timed "build fuzz (beside xvfb)" beside_xvfb ./scripts/fuzz.sh --build-only
# QV_WINDOWS=0 leaves the Windows step out (a quicker run on a machine without Wine).
windows=${QV_WINDOWS:-1}
if [ "$windows" != 0 ]; then
  # The Windows dependencies (built once into a cache outside the clone) and the
  # cross-build of the game and its tests.
  timed "build windows (beside xvfb)" beside_xvfb ./scripts/windows.sh build
fi

wait_start=$SECONDS
wait "$xvfb_pid" || true
xvfb_rc=$(cat "$logs/plain-xvfb.rc" 2>/dev/null || echo 1)
cat "$logs/plain-xvfb.log"
timings+=("$(printf '%-28s %5d s%s' "waiting for xvfb tests" $((SECONDS - wait_start)) "")")
timings+=("$(printf '%-28s %5d s%s' "tests plain xvfb (overlap)" $((SECONDS - xvfb_start)) \
  "$([ "$xvfb_rc" -eq 0 ] || echo '  FAILED')")")
if [ "$xvfb_rc" -ne 0 ]; then status=1; fi
summaries+=(plain-xvfb)

echo "== tests: plain"
timed "tests plain" suite plain --test-dir build/plain -LE xvfb -j "$jobs"
summaries+=(plain)
echo "== tests: asan"
timed "tests asan" suite asan --test-dir build/asan -LE xvfb -j "$jobs"
summaries+=(asan)
# The suites that start threads (the tsan tree holds only those); the virtual-display
# tests stay out as in the AddressSanitizer run: its software renderer under the
# sanitizer makes their first frames take minutes.
echo "== tests: tsan"
timed "tests tsan" suite tsan --test-dir build/tsan -LE xvfb -j "$jobs"
summaries+=(tsan)
echo "== golden tests under clang"
timed "clang goldens" ./scripts/clang_golden.sh
echo "== fuzz targets"
timed "fuzz runs" ./scripts/netns.sh ./scripts/fuzz.sh "${FUZZ_SECONDS:-5}"
# --- Windows: the mingw-w64 cross-build (compiled beside the virtual-display tests above)
# and its tests under Wine, after the Linux suites.
if [ "$windows" != 0 ]; then
  echo "== Windows tests under Wine"
  timed "tests windows (wine)" windows_tests
  summaries+=(windows)
fi

echo
echo "== time per step (the builds beside xvfb ran while the virtual-display tests did)"
printf '%s\n' "${timings[@]}"
printf '%-28s %5d s\n' "total" "$SECONDS"
# A test that fails once and passes its retry still counts in ctest's "100% tests passed";
# here every first run that failed is named, with how its retry ended and its last lines.
echo
echo "== tests that failed their first run"
first_failures=0
for name in "${summaries[@]}"; do
  listed=$(first_run_failures "$logs/$name.log")
  if [ -n "$listed" ]; then
    first_failures=$((first_failures + $(grep -c '^--- ' <<<"$listed")))
    printf '%s\n' "$listed" | sed "s/^--- /--- $name: /"
  fi
done
echo "$first_failures test(s) failed their first run"
for name in "${summaries[@]}"; do
  echo
  echo "== ctest summary: $name"
  # From ctest's "N% tests passed" line to the end of its run.
  sed -n '/tests passed, [0-9]* tests failed out of/,$p' "$logs/$name.log"
done
exit $status
