#!/usr/bin/env bash
# Builds Vexlo with ThreadSanitizer (gcc) into build-tsan/ (or $VEXLO_TSAN_DIR)
# and runs every test executable there through CTest, then prints one line per
# executable.
#
# Race reports of a test and of every child it starts (vexlo, vexlo-nserv) go
# to build-tsan/tsan-logs/<test>/; an executable fails when CTest fails it or
# when any report file appears there. Reports from inside Qt, glib and libdbus
# (not built with the sanitizer, so their own locks are invisible to it) are
# suppressed in scripts/tsan-suppressions.txt.
#
# Usage: scripts/tsan.sh [REGEX]            only tests whose name matches
# Environment: VEXLO_BUILD_JOBS (build jobs; default 2),
#              VEXLO_TEST_JOBS (test executables at once; default 2),
#              VEXLO_TEST_TIMEOUT (seconds per executable; default 1800).
set -uo pipefail
cd "$(dirname "$0")/.."
DIR="${VEXLO_TSAN_DIR:-build-tsan}"
FILTER="${1:-.}"
TIMEOUT="${VEXLO_TEST_TIMEOUT:-1800}"

if [ ! -f "$DIR/build.ninja" ]; then
  gui=OFF
  if pkg-config --exists Qt6Widgets Qt6Network 2>/dev/null; then gui=ON; fi
  # clang 14 cannot build the tests' std::source_location: gcc it is.
  CC=gcc CXX=g++ cmake -S . -B "$DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXLO_TSAN=ON \
    -DVEXLO_BUILD_BENCH=OFF -DVEXLO_BUILD_GUI="$gui" || exit 1
fi
cmake -S . -B "$DIR" -DVEXLO_TEST_TIMEOUT="$TIMEOUT" > /dev/null || exit 1

build_ok=1
ninja -C "$DIR" -j"${VEXLO_BUILD_JOBS:-2}" -k 0 || { build_ok=0; echo "tsan: some targets did not build" >&2; }

LOGS="$DIR/tsan-logs"
rm -rf "$LOGS"
mkdir -p "$LOGS"
LOGS="$(cd "$LOGS" && pwd)"

mapfile -t TESTS < <(ctest --test-dir "$DIR" -N | sed -n 's/^ *Test *#[0-9]*: *//p' | grep -E -- "$FILTER")
if [ "${#TESTS[@]}" -eq 0 ]; then
  echo "tsan: no test matches '$FILTER'" >&2
  exit 1
fi

# Runs one test executable with its own report folder; writes its result line.
run_one() {
  local t="$1" out="$LOGS/$1"
  mkdir -p "$out/reports"
  local start=$SECONDS
  TSAN_OPTIONS="halt_on_error=0:second_deadlock_stack=1:history_size=4:log_path=$out/reports/tsan:suppressions=$SUPPRESSIONS" \
  QT_QPA_PLATFORM=offscreen \
    ctest --test-dir "$DIR" -R "^${t}\$" -V > "$out/ctest.log" 2>&1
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
    if [ "$reports" -ne 0 ]; then why="${why:+$why, }$reports race report(s)"; fi
    echo "FAIL  $t (${secs}s): $why" > "$out/result"
  fi
  cat "$out/result"
}
export -f run_one
SUPPRESSIONS="$(pwd)/scripts/tsan-suppressions.txt"
export DIR LOGS SUPPRESSIONS

printf '%s\n' "${TESTS[@]}" | xargs -P "${VEXLO_TEST_JOBS:-2}" -I{} bash -c 'run_one "$@"' _ {}

echo
echo "== ThreadSanitizer run: ${#TESTS[@]} test executables =="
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
