#!/usr/bin/env bash
# ThreadSanitizer over the whole suite: scripts/sanitize.sh --thread (see there).
# Usage: scripts/tsan.sh [REGEX]            only tests whose name matches
exec "$(dirname "$0")/sanitize.sh" --thread "$@"
