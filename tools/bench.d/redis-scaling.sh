#!/usr/bin/env bash
# Redis road benchmark: jobs per minute with 1, 2 and 4 worker processes (each pinned to its
# own two cores where the machine has them) and the per-job overhead of the Redis road against
# the in-process road on the same photo. Settings: see render/redis/bench/scaling_bench.py.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
exec python3 "$ROOT/render/redis/bench/scaling_bench.py"
