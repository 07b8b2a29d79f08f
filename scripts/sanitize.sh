#!/usr/bin/env bash
# Builds Vexlo with a sanitizer and runs every test executable there, one at a
# time through CTest, then prints one line per executable.
#
#   address (default): AddressSanitizer and UndefinedBehaviorSanitizer, Debug,
#                      into build-asan/ (or $VEXLO_ASAN_DIR)
#   thread:            ThreadSanitizer (gcc: clang 14 cannot build the tests'
#                      std::source_location), RelWithDebInfo, into build-tsan/
#                      (or $VEXLO_TSAN_DIR)
#
# Reports of a test and of every child it starts (vexlo, vexlo-nserv) go to
# <build>/sanitize-logs/<test>/ (tsan-logs/ for thread); an executable fails
# when CTest fails it or when any report file appears there, so a report of a
# child whose exit status nobody checks is not lost. Reports from inside
# system libraries that are not built with the sanitizer (Qt, glib, libdbus,
# X, fonts) are suppressed in scripts/*-suppressions.txt, each with its reason.
#
# Usage: scripts/sanitize.sh [--thread] [REGEX]  only tests whose name matches
#        scripts/tsan.sh [REGEX]                 the same as --thread
# Environment: VEXLO_BUILD_JOBS (build jobs; 2, or 1 when the load is above 6),
#              VEXLO_TEST_JOBS (test executables at once; default 2),
#              VEXLO_TEST_TIMEOUT (seconds per executable; default 1800),
#              VEXLO_SHARED_DIR (the shared peers and fixtures folder, when it
#              is not ../shared next to the checkout).
set -uo pipefail
cd "$(dirname "$0")/.."
KIND=address
if [ "${1:-}" = "--thread" ]; then KIND=thread; shift; fi
FILTER="${1:-.}"
TIMEOUT="${VEXLO_TEST_TIMEOUT:-1800}"
SCRIPTS="$(pwd)/scripts"

if [ "$KIND" = thread ]; then
  NAME=tsan
  DIR="${VEXLO_TSAN_DIR:-build-tsan}"
  LOGS="$DIR/tsan-logs"
  WHAT="ThreadSanitizer report(s)"
  TITLE="ThreadSanitizer run"
  CONFIGURE=(env CC=gcc CXX=g++ cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXLO_TSAN=ON)
else
  NAME=sanitize
  DIR="${VEXLO_ASAN_DIR:-build-asan}"
  LOGS="$DIR/sanitize-logs"
  WHAT="sanitizer report(s)"
  TITLE="Sanitizer run"
  CONFIGURE=(cmake -DCMAKE_BUILD_TYPE=Debug -DVEXLO_SANITIZE=ON)
fi

if [ ! -f "$DIR/build.ninja" ]; then
  gui=OFF
  if pkg-config --exists Qt6Widgets Qt6Network 2>/dev/null; then gui=ON; fi
  "${CONFIGURE[@]}" -S . -B "$DIR" -G Ninja -DVEXLO_BUILD_BENCH=OFF -DVEXLO_BUILD_GUI="$gui" || exit 1
fi
cmake -S . -B "$DIR" -DVEXLO_TEST_TIMEOUT="$TIMEOUT" \
  ${VEXLO_SHARED_DIR:+-DVEXLO_SHARED_DIR="$VEXLO_SHARED_DIR"} > /dev/null || exit 1

jobs="${VEXLO_BUILD_JOBS:-}"
if [ -z "$jobs" ]; then
  load=$(cut -d' ' -f1 /proc/loadavg)
  jobs=2
  if [ "${load%.*}" -gt 6 ]; then jobs=1; fi
fi
mapfile -t TESTS < <(ctest --test-dir "$DIR" -N | sed -n 's/^ *Test *#[0-9]*: *//p' | grep -E -- "$FILTER")
if [ "${#TESTS[@]}" -eq 0 ]; then
  echo "$NAME: no test matches '$FILTER'" >&2
  exit 1
fi

# With a filter only the chosen test executables (and the programs they start)
# are built; a test whose name is no target builds everything.
targets=()
if [ "$FILTER" != "." ]; then
  for t in "${TESTS[@]}"; do
    if ninja -C "$DIR" -t query "$t" > /dev/null 2>&1; then targets+=("$t"); else targets=(); break; fi
  done
fi
# Keep going past a target that does not build: its test then fails alone.
build_ok=1
ninja -C "$DIR" -j"$jobs" -k 0 "${targets[@]}" || { build_ok=0; echo "$NAME: some targets did not build" >&2; }

mkdir -p "$LOGS"
LOGS="$(cd "$LOGS" && pwd)"

# Runs one test executable with its own report folder; writes its result line.
run_one() {
  local t="$1" out="$LOGS/$1"
  rm -rf "$out"
  mkdir -p "$out/reports"
  local start=$SECONDS
  if [ "$KIND" = thread ]; then
    TSAN_OPTIONS="halt_on_error=0:second_deadlock_stack=1:history_size=4:log_path=$out/reports/tsan:suppressions=$SCRIPTS/tsan-suppressions.txt" \
    QT_QPA_PLATFORM=offscreen \
      ctest --test-dir "$DIR" -R "^${t}\$" -V > "$out/ctest.log" 2>&1
  else
    ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1:log_path=$out/reports/asan:suppressions=$SCRIPTS/asan-suppressions.txt" \
    LSAN_OPTIONS="suppressions=$SCRIPTS/lsan-suppressions.txt:print_suppressions=0" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$out/reports/ubsan" \
    QT_QPA_PLATFORM=offscreen \
      ctest --test-dir "$DIR" -R "^${t}\$" -V > "$out/ctest.log" 2>&1
  fi
  local rc=$? secs=$((SECONDS - start)) reports skipped
  reports=$(find "$out/reports" -type f | wc -l)
  # A skipped peer test would pass silently: count the skips.
  skipped=$(grep -cE '\[  SKIPPED \] .*\([0-9]+ ms\)' "$out/ctest.log")
  local note=""
  [ "$skipped" -gt 0 ] && note=", $skipped test(s) skipped"
  if [ "$rc" -eq 0 ] && [ "$reports" -eq 0 ]; then
    echo "PASS  $t (${secs}s$note)" > "$out/result"
  else
    local why=""
    [ "$rc" -ne 0 ] && why="ctest failed"
    if [ "$reports" -ne 0 ]; then why="${why:+$why, }$reports $WHAT"; fi
    echo "FAIL  $t (${secs}s): $why" > "$out/result"
  fi
  cat "$out/result"
}
export -f run_one
export KIND DIR LOGS SCRIPTS WHAT

printf '%s\n' "${TESTS[@]}" | xargs -P "${VEXLO_TEST_JOBS:-2}" -I{} bash -c 'run_one "$@"' _ {}

echo
echo "== $TITLE: ${#TESTS[@]} test executables =="
failed=0
for t in "${TESTS[@]}"; do
  cat "$LOGS/$t/result"
  if grep -q '^FAIL' "$LOGS/$t/result"; then
    failed=$((failed + 1))
    echo "      output: $LOGS/$t/ctest.log"
    for r in "$LOGS/$t"/reports/*; do
      [ -f "$r" ] || continue
      echo "---- $r"
      sed -n '1,60p' "$r"
    done
  fi
done
echo "== $failed of ${#TESTS[@]} failed; logs in $LOGS =="
[ "$build_ok" -eq 1 ] || echo "== the build had errors (see above) =="
[ "$failed" -eq 0 ] && [ "$build_ok" -eq 1 ]
