#!/usr/bin/env bash
# Desktop memory benchmark: the studio's PSS (with its web processes) at start, after one render
# and a minute after the last render, and the cost of the render that loads the model again.
# Goals: <= 450 MB at rest; the render after the release <= 1.5 s slower than a warm one.
#
#   MORLIX_BUILD_DIR            build folder (default: build/)
#   MORLIX_BENCH_REST_SECONDS   rest after the warm render before measuring (default 65)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${MORLIX_BUILD_DIR:-$ROOT/build}"
STUDIO="$BUILD/shell/morlix-studio"
PHOTO=/usr/lib/python3/dist-packages/skimage/data/astronaut.png
[ -x "$STUDIO" ] || { echo "desktop-memory-bench: $STUDIO not built (run ./studio build)" >&2; exit 1; }

if [ -z "${MORLIX_BENCH_INNER:-}" ]; then
  export MORLIX_BENCH_INNER=1
  exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- bash "$0" "$@"
fi
exec node "$ROOT/shell/bench/memory_at_rest.mjs" "$STUDIO" "$PHOTO"
