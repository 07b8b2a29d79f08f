#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ (or $VEXLO_FUZZ_DIR)
# and runs each for the given time, starting from the seeds the generator
# writes and the corpus kept from earlier runs (build-fuzz/fuzz-corpus/).
# Usage: scripts/fuzz.sh [--seconds N] [--jobs J] [TARGET...]
#   TARGET: a name such as yenc or fuzz_yenc; default: every target.
# A crash, hang, leak or sanitizer report leaves its input in
# build-fuzz/fuzz-artifacts/ and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_EACH=60
JOBS=1
TARGETS=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) SECONDS_EACH="$2"; shift 2 ;;
    --jobs) JOBS="$2"; shift 2 ;;
    -h|--help) sed -n '2,9p' "$0"; exit 0 ;;
    *) TARGETS+=("${1#fuzz_}"); shift ;;
  esac
done

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz.sh: clang++ not found; skipping the fuzz targets (scripts/install-deps.sh installs clang)."
  exit 0
fi

DIR="${VEXLO_FUZZ_DIR:-build-fuzz}"
SHARED="${VEXLO_SHARED_DIR:-$(cd .. && pwd)/shared}"
if [ ! -f "$DIR/build.ninja" ]; then
  cmake -S . -B "$DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVEXLO_FUZZ=ON -DVEXLO_BUILD_GUI=OFF -DVEXLO_BUILD_TESTS=OFF -DVEXLO_BUILD_BENCH=OFF
fi
if [ ${#TARGETS[@]} -eq 0 ]; then
  for src in fuzz/fuzz_*.cpp; do TARGETS+=("$(basename "$src" .cpp | sed 's/^fuzz_//')"); done
fi
ninja -C "$DIR" -j"${VEXLO_BUILD_JOBS:-2}" vexlo_fuzz_seeds "${TARGETS[@]/#/fuzz_}"

SEEDS="$DIR/fuzz-seeds"
rm -rf "$SEEDS"
"$DIR/fuzz/vexlo_fuzz_seeds" "$SEEDS" "$SHARED"
mkdir -p "$DIR/fuzz-corpus" "$DIR/fuzz-artifacts" "$DIR/fuzz-logs"

SCRATCH_BASE=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && SCRATCH_BASE=/dev/shm
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# Runs one target; prints one summary line and returns its fuzzer's status.
run_one() {
  local t="$1" exe="$DIR/fuzz/fuzz_$1" corpus="$DIR/fuzz-corpus/$1" log="$DIR/fuzz-logs/$1.log"
  [ -x "$exe" ] || { echo "fuzz.sh: no target $t"; return 1; }
  mkdir -p "$corpus" "$SEEDS/$t"
  local start end rc=0 tmp extra=()
  # Markers of the target's format, and room for the large pages some faults need.
  [ -f "fuzz/dict/$t.dict" ] && extra+=(-dict="fuzz/dict/$t.dict")
  case "$t" in site_pages|xpat) extra+=(-max_len=1200000) ;; esac
  # Scratch files in memory when possible (the savers fsync), removed even after a crash.
  tmp="$(mktemp -d "${SCRATCH_BASE}/vexlo-fuzz-$1-XXXXXX")"
  start=$(date +%s)
  # The subshell's "times" gives the fuzzer's own CPU time (the machine may be shared).
  (
    TMPDIR="$tmp" "$exe" "$corpus" "$SEEDS/$t" -max_total_time="$SECONDS_EACH" -timeout=60 -rss_limit_mb=2560 \
      -artifact_prefix="$DIR/fuzz-artifacts/$t-" -print_final_stats=1 "${extra[@]}" >"$log" 2>&1 || echo "$?" >"$tmp.rc"
    times >"$tmp.cpu"
  )
  [ -f "$tmp.rc" ] && rc=$(cat "$tmp.rc")
  local cpu
  cpu=$(tail -1 "$tmp.cpu" | awk '{ n = split($1 " " $2, t, " "); s = 0; for (i = 1; i <= n; i++) { split(t[i], p, "m"); s += p[1] * 60 + p[2] } printf "%d", s }')
  rm -f "$tmp.rc" "$tmp.cpu"
  end=$(date +%s)
  rm -rf "$tmp"
  local runs
  runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  if [ "$rc" -eq 0 ]; then
    echo "fuzz $t: $((end - start)) s, $cpu CPU s, $runs inputs, no findings"
  else
    echo "fuzz $t: FAILED after $((end - start)) s, $cpu CPU s (status $rc); log $log"
    grep -E 'ERROR|runtime error|check failed|Test unit written' "$log" | head -5 || true
  fi
  echo "$(date -u +%FT%TZ) $t wall=$((end - start)) cpu=$cpu runs=$runs status=$rc" >>"$DIR/fuzz-runs.txt"
  return "$rc"
}

failed=0
running=0
for t in "${TARGETS[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$JOBS" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
