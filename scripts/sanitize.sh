#!/usr/bin/env bash
# Builds Vexlo with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ (or $VEXLO_ASAN_DIR) and runs the test suite there; any leak,
# memory error or undefined behaviour fails its test.
# Usage: scripts/sanitize.sh [CTEST ARGS...]   e.g. scripts/sanitize.sh -R codec_
set -euo pipefail
cd "$(dirname "$0")/.."
DIR="${VEXLO_ASAN_DIR:-build-asan}"
if [ ! -f "$DIR/build.ninja" ]; then
  cmake -S . -B "$DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEXLO_SANITIZE=ON -DVEXLO_BUILD_BENCH=OFF
fi
ninja -C "$DIR" -j"${VEXLO_BUILD_JOBS:-2}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$DIR" --output-on-failure -j"${VEXLO_TEST_JOBS:-$(nproc)}" "$@"
