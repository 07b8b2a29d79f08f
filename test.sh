#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
# The layout stays true: no include crosses a layer or folder rule.
./scripts/check-includes.sh
./scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${VEXLO_BUILD_DIR:-build}" --output-on-failure -j"$(nproc)" "$@"
# Every fuzz target for a few seconds, so a parser regression shows here too.
./scripts/fuzz.sh --seconds 3
