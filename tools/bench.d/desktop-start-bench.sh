#!/usr/bin/env bash
# Desktop start-up benchmark: launch to a painted window for the studio and for the floor (a bare
# WebKitGTK 4.1 window showing a trivial page), alternating in one run on the same display, with
# the median of each and their ratio. Goal: studio / floor <= 1.30.
#
#   MORLIX_BUILD_DIR    build folder (default: build/)
#   MORLIX_BENCH_RUNS   launches of each (default: 7); one untimed warm-up launch of each first
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${MORLIX_BUILD_DIR:-$ROOT/build}"
STUDIO="$BUILD/shell/morlix-studio"
FLOOR="$BUILD/shell/bench-tools/morlix_webkit_floor"
PROBE="$BUILD/shell/bench-tools/morlix_launch_to_paint"
RUNS="${MORLIX_BENCH_RUNS:-7}"

for exe in "$STUDIO" "$FLOOR" "$PROBE"; do
  [ -x "$exe" ] || { echo "desktop-start-bench: $exe not built (run ./studio build)" >&2; exit 1; }
done

# A display, a session bus and a window manager of its own, as a desktop session has.
if [ -z "${MORLIX_BENCH_INNER:-}" ]; then
  export MORLIX_BENCH_INNER=1
  exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- bash "$0" "$@"
fi

WORK="$(mktemp -d /tmp/morlix-start-bench.XXXXXX)"
WM_PID=""
cleanup() {
  [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" \
  XDG_CACHE_HOME="$WORK/cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  WM_PID=$!
  sleep 1
fi

launch() { "$PROBE" "$1" "$2" 2>>"$WORK/log" || { echo "desktop-start-bench: $2 did not paint:" >&2; cat "$WORK/log" >&2; exit 1; }; }
studio_title="Who is Rera Morlix?"
floor_title="Morlix start-up floor"

launch "$floor_title" "$FLOOR" >/dev/null
launch "$studio_title" "$STUDIO" >/dev/null
studio=()
floor=()
for _ in $(seq "$RUNS"); do
  floor+=("$(launch "$floor_title" "$FLOOR")")
  studio+=("$(launch "$studio_title" "$STUDIO")")
done

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR] = $1} END {print (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2)}'; }
s="$(median "${studio[@]}")"
f="$(median "${floor[@]}")"
echo "desktop-start-bench: launch to a painted window, $RUNS launches each (ms)"
printf '  %-8s %s\n' "studio" "${studio[*]}"
printf '  %-8s %s\n' "floor" "${floor[*]}"
printf '  %-8s %6.0f ms median\n' "studio" "$s"
printf '  %-8s %6.0f ms median\n' "floor" "$f"
awk -v s="$s" -v f="$f" 'BEGIN {printf "  studio / floor %.2f x (goal <= 1.30 x)\n", s / f}'
