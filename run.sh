#!/usr/bin/env bash
# Installs what is missing, builds, and starts Vexlo. Extra arguments go to vexlo.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
./scripts/build.sh
exec "./${VEXLO_BUILD_DIR:-build}/vexlo" "$@"
