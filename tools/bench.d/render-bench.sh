#!/usr/bin/env bash
# Render benchmark: the time of each stage and of the whole job for two photos (the astronaut
# test picture and a generated 12 MP JPEG), and the whole job against the encode floor:
# Debian's ffmpeg encoding the job's own frames and sound, dumped raw, with the same codec
# settings, measured in the same run on the same cores; at the end, each format's cost of
# drawing a frame against landscape's.
#
#   MORLIX_BUILD_DIR   build folder holding morlix-render (default: build/)
#   MORLIX_BENCH_CPUS  cores to run on, for taskset (default: 0,1 — a two-core machine)
#   MORLIX_BENCH_RUNS  timed job/floor pairs per photo; the best of each is reported (default: 3)
#   MORLIX_BENCH_FORMATS  video formats, each reported on its own (default: all three)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${MORLIX_BUILD_DIR:-$ROOT/build}"
EXE="$BUILD/morlix-render"
CPUS="${MORLIX_BENCH_CPUS:-0,1}"
RUNS="${MORLIX_BENCH_RUNS:-3}"
FORMATS="${MORLIX_BENCH_FORMATS:-landscape portrait square}"
ASTRONAUT=/usr/lib/python3/dist-packages/skimage/data/astronaut.png

[ -x "$EXE" ] || { echo "render-bench: $EXE not built (run ./studio build)" >&2; exit 1; }
[ -r "$ASTRONAUT" ] || { echo "render-bench: $ASTRONAUT missing (Debian python3-skimage)" >&2; exit 1; }

# Raw frames are large (about 1.7 GB per video): keep them in memory when /dev/shm has room.
SCRATCH_PARENT=/tmp
if [ -d /dev/shm ] && [ "$(df -Pk /dev/shm | awk 'NR==2 {print $4}')" -gt 4000000 ]; then SCRATCH_PARENT=/dev/shm; fi
WORK="$(mktemp -d "$SCRATCH_PARENT/morlix-render-bench.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

pin() { if command -v taskset >/dev/null; then taskset -c "$CPUS" "$@"; else "$@"; fi; }
now() { date +%s.%N; }

convert "$ASTRONAUT" -resize '4000x3000!' -quality 92 "$WORK/photo-12mp.jpg"

echo "render-bench: cores $CPUS, $RUNS job/floor pairs per photo"
declare -A per_frame  # "format photo" -> ms drawing one frame, for the summary
frame_size() {
  case "$1" in
    portrait) echo 1080x1920 ;;
    square) echo 1080x1080 ;;
    *) echo 1920x1080 ;;
  esac
}

for format in $FORMATS; do
size="$(frame_size "$format")"
for photo in "$ASTRONAUT" "$WORK/photo-12mp.jpg"; do
  label="$(basename "$photo") ($(identify -format '%wx%h' "$photo")), $format $size"
  # What the encoder is given, dumped once from an untimed job.
  pin "$EXE" render "$photo" -o "$WORK/dumped.mp4" --name BENCH --format "$format" \
    --dump-frames "$WORK/frames.rgba" --dump-audio "$WORK/audio.f32" >/dev/null 2>&1
  frames=$(( $(stat -c %s "$WORK/frames.rgba") / (${size%x*} * ${size#*x} * 4) ))

  # Job and floor runs alternate, so a busy spell on shared cores hits both alike.
  best_job=""
  best_log=""
  floor=""
  pairs=""
  for run in $(seq "$RUNS"); do
    pin "$EXE" render "$photo" -o "$WORK/out.mp4" --name BENCH --format "$format" --timings \
      >"$WORK/timings.$run" 2>/dev/null
    job="$(awk '$1 == "job" {print $2}' "$WORK/timings.$run")"
    if [ -z "$best_job" ] || awk -v a="$job" -v b="$best_job" 'BEGIN {exit !(a < b)}'; then
      best_job="$job"
      best_log="$WORK/timings.$run"
    fi
    start="$(now)"
    pin ffmpeg -v error -y \
      -f rawvideo -pix_fmt rgba -s "$size" -r 30 -i "$WORK/frames.rgba" \
      -f f32le -ar 48000 -ac 2 -i "$WORK/audio.f32" \
      -vf 'scale=out_color_matrix=bt709:out_range=tv:flags=bilinear+accurate_rnd,format=yuv420p' \
      -c:v libx264 -preset veryfast -crf 20 -profile:v high -g 60 \
      -color_primaries bt709 -color_trc bt709 -colorspace bt709 \
      -c:a aac -b:a 192k -movflags +faststart "$WORK/floor.mp4"
    took="$(awk -v s="$start" -v e="$(now)" 'BEGIN {printf "%.3f", e - s}')"
    if [ -z "$floor" ] || awk -v a="$took" -v b="$floor" 'BEGIN {exit !(a < b)}'; then floor="$took"; fi
    pairs="$pairs $(awk -v j="$job" -v f="$took" 'BEGIN {printf "%.2f", j / f}')"
  done
  rm -f "$WORK/frames.rgba" "$WORK/audio.f32"

  echo
  echo "== $label, $frames frames"
  awk '$1 == "stage" {printf "  %-12s %7.3f s\n", $2, $3}' "$best_log"
  per_frame["$format $(basename "$photo")"]="$(awk -v n="$frames" '$1 == "stage" && $2 == "render" {printf "%.3f", $3 * 1000 / n}' "$best_log")"
  printf "  %-12s %7.2f ms (drawing one frame, average)\n" "per frame" "${per_frame["$format $(basename "$photo")"]}"
  printf "  %-12s %7.3f s\n" "whole job" "$best_job"
  printf "  %-12s %7.3f s\n" "encode floor" "$floor"
  awk -v j="$best_job" -v f="$floor" 'BEGIN {printf "  %-12s %7.2f x (best against best; goal <= 1.50 x)\n", "job / floor", j / f}'
  printf "  %-12s %s\n" "per pair" "$pairs"
  awk -v j="$best_job" 'BEGIN {printf "  %-12s %s\n", "under 5 s", (j < 5 ? "yes" : "no")}'
done
done

# Each format's frame cost against landscape's, from this run.
if [ -n "${per_frame["landscape $(basename "$ASTRONAUT")"]:-}" ]; then
  echo
  echo "== per frame against landscape"
  for photo in "$ASTRONAUT" "$WORK/photo-12mp.jpg"; do
    base="$(basename "$photo")"
    for format in $FORMATS; do
      [ "$format" = landscape ] && continue
      awk -v f="${per_frame["$format $base"]}" -v l="${per_frame["landscape $base"]}" \
        -v label="$base, $format" 'BEGIN {printf "  %-34s %5.2f x\n", label, f / l}'
    done
  done
fi
