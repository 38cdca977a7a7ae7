#!/usr/bin/env bash
# Photos sent ahead: Generate with a ready cut-out against the encode floor, a second look at
# the same photo against the first render, and photo accepted -> silhouette against the
# cut-out's own time. Settings: see render/cli/bench/photo_bench.py.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
exec python3 "$ROOT/render/cli/bench/photo_bench.py"
