#!/usr/bin/env bash
# Installs what is missing, builds, and starts Vexlo. Extra arguments go to vexlo;
# ./run.sh --demo [--keep] runs scripts/demo.sh instead (a download from a local test server).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
./scripts/build.sh
if [[ "${1:-}" == "--demo" ]]; then
    shift
    exec ./scripts/demo.sh "$@"
fi
exec "./${VEXLO_BUILD_DIR:-build}/vexlo" "$@"
