#!/usr/bin/env bash
# Render benchmark: the time of each stage and of the whole job for two photos (the astronaut
# test picture and a generated 12 MP JPEG), and the whole job against two encode floors:
# Debian's ffmpeg encoding the job's own frames and sound, dumped raw, with the encoder's
# settings (the new floor) and with the baseline settings the goals are set against
# (the baseline floor), measured in the same run on the same cores; at the end, each
# format's ratios on its own line and its cost of drawing a frame against landscape's.
#
#   MORLIX_BUILD_DIR   build folder holding morlix-render (default: build/)
#   MORLIX_BENCH_CPUS  cores to run on, for taskset (default: 0,1 — a two-core machine)
#   MORLIX_BENCH_RUNS  timed rounds of job, new floor and baseline floor per photo; the best of
#                      each is reported (default: 3)
#   MORLIX_BENCH_FORMATS  video formats, each reported on its own (default: all three)
set -euo pipefail

# The x264 settings the encoder uses today, as ffmpeg arguments; the run stops when the job's
# stream says otherwise, so the new floor cannot silently drift from the encoder.
X264_ENCODER=(-preset superfast -crf 19 -tune animation -x264-params mbtree=1:rc-lookahead=10)

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${MORLIX_BUILD_DIR:-$ROOT/build}"
EXE="$BUILD/morlix-render"
CPUS="${MORLIX_BENCH_CPUS:-0,1}"
RUNS="${MORLIX_BENCH_RUNS:-3}"
FORMATS="${MORLIX_BENCH_FORMATS:-landscape portrait square}"
ASTRONAUT=/usr/lib/python3/dist-packages/skimage/data/astronaut.png
# shellcheck source=lib/encode-floor.bash
source "$ROOT/tools/bench.d/lib/encode-floor.bash"

[ -x "$EXE" ] || { echo "render-bench: $EXE not built (run ./studio build)" >&2; exit 1; }
[ -r "$ASTRONAUT" ] || { echo "render-bench: $ASTRONAUT missing (Debian python3-skimage)" >&2; exit 1; }

# Raw frames are large (about 1.7 GB per video): keep them in memory when /dev/shm has room.
SCRATCH_PARENT=/tmp
if [ -d /dev/shm ] && [ "$(df -Pk /dev/shm | awk 'NR==2 {print $4}')" -gt 4000000 ]; then SCRATCH_PARENT=/dev/shm; fi
WORK="$(mktemp -d "$SCRATCH_PARENT/morlix-render-bench.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

# Runs a command on the bench's cores; with CPU_TO set, notes its CPU seconds (user + system)
# in that file.
pin() {
  if [ -n "${CPU_TO:-}" ]; then /usr/bin/time -f '%U %S' -o "$CPU_TO" taskset -c "$CPUS" "$@"
  else taskset -c "$CPUS" "$@"; fi
}
cpu_seconds() { awk '{printf "%.2f", $1 + $2}' "$1"; }
CORES="$(taskset -c "$CPUS" nproc)"
now() { date +%s.%N; }

convert "$ASTRONAUT" -resize '4000x3000!' -quality 92 "$WORK/photo-12mp.jpg"

echo "render-bench: cores $CPUS, $RUNS job/floor runs per photo"
echo "              encoder: ${X264_ENCODER[*]}; baseline: ${X264_BASELINE[*]}"
echo "              load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A per_frame  # "format photo" -> ms drawing one frame, for the summary
declare -A against    # "format photo" -> the job against both floors, for the summary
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

  # Job and floor runs alternate, so a busy spell on shared cores hits all alike.
  best_job=""
  best_log=""
  floor=""
  base_floor=""
  pairs=""
  for run in $(seq "$RUNS"); do
    pin "$EXE" render "$photo" -o "$WORK/out.mp4" --name BENCH --format "$format" --timings \
      >"$WORK/timings.$run" 2>/dev/null
    job="$(awk '$1 == "job" {print $2}' "$WORK/timings.$run")"
    if [ -z "$best_job" ] || awk -v a="$job" -v b="$best_job" 'BEGIN {exit !(a < b)}'; then
      best_job="$job"
      best_log="$WORK/timings.$run"
      best_job_cpu="$(awk '$1 == "job_cpu" {print $2}' "$WORK/timings.$run")"
    fi
    start="$(now)"
    encode_floor "$size" "$WORK/frames.rgba" "$WORK/audio.f32" "$WORK/floor.mp4" "${X264_ENCODER[@]}"
    took="$(awk -v s="$start" -v e="$(now)" 'BEGIN {printf "%.3f", e - s}')"
    if [ -z "$floor" ] || awk -v a="$took" -v b="$floor" 'BEGIN {exit !(a < b)}'; then floor="$took"; fi
    start="$(now)"
    CPU_TO="$WORK/cpu.base" encode_floor "$size" "$WORK/frames.rgba" "$WORK/audio.f32" \
      "$WORK/base-floor.mp4" "${X264_BASELINE[@]}"
    base="$(awk -v s="$start" -v e="$(now)" 'BEGIN {printf "%.3f", e - s}')"
    if [ -z "$base_floor" ] || awk -v a="$base" -v b="$base_floor" 'BEGIN {exit !(a < b)}'; then
      base_floor="$base"
      base_floor_cpu="$(cpu_seconds "$WORK/cpu.base")"
    fi
    pairs="$pairs $(awk -v j="$job" -v f="$took" -v b="$base" 'BEGIN {printf "%.2f/%.2f", j / b, j / f}')"
  done
  if [ "$(x264_settings_of "$WORK/out.mp4")" != "$(x264_settings_of "$WORK/floor.mp4")" ]; then
    echo "render-bench: the encoder no longer uses ${X264_ENCODER[*]}; set X264_ENCODER to its settings" >&2
    exit 1
  fi
  rm -f "$WORK/frames.rgba" "$WORK/audio.f32"

  echo
  echo "== $label, $frames frames"
  awk '$1 == "stage" {printf "  %-12s %7.3f s\n", $2, $3}' "$best_log"
  per_frame["$format $(basename "$photo")"]="$(awk -v n="$frames" '$1 == "stage" && $2 == "render" {printf "%.3f", $3 * 1000 / n}' "$best_log")"
  printf "  %-12s %7.2f ms (drawing one frame, average)\n" "per frame" "${per_frame["$format $(basename "$photo")"]}"
  printf "  %-12s %7.3f s\n" "whole job" "$best_job"
  printf "  %-12s %7.3f s (encoder's settings)\n" "new floor" "$floor"
  printf "  %-12s %7.3f s (baseline settings)\n" "base floor" "$base_floor"
  against["$format $(basename "$photo")"]="$(awk -v j="$best_job" -v f="$floor" -v b="$base_floor" \
    'BEGIN {printf "%5.2f x baseline floor  %5.2f x new floor", j / b, j / f}')"
  printf "  %-12s %s (best against best; goal <= 1.30 x baseline floor)\n" "job" \
    "${against["$format $(basename "$photo")"]}"
  printf "  %-12s %s\n" "per run" "$pairs (job / baseline floor / new floor)"
  awk -v j="$best_job" 'BEGIN {printf "  %-12s %s\n", "under 5 s", (j < 5 ? "yes" : "no")}'
  # The job's CPU seconds spread perfectly over the cores: no overlap of stages goes below it.
  printf "  %-12s job %.2f s, baseline floor %.2f s: on %d cores, at best %.2f x baseline floor\n" \
    "CPU" "$best_job_cpu" "$base_floor_cpu" "$CORES" \
    "$(awk -v c="$best_job_cpu" -v n="$CORES" -v b="$base_floor" 'BEGIN {print c / n / b}')"
done
done

# Each format's job against both floors on its own line: square pays the same cut-out against
# a smaller floor.
echo
echo "== job against the floors (load average now: $(cut -d' ' -f1-3 /proc/loadavg))"
for format in $FORMATS; do
  for photo in "$ASTRONAUT" "$WORK/photo-12mp.jpg"; do
    printf "  %-34s %s\n" "$format, $(basename "$photo")" "${against["$format $(basename "$photo")"]}"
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
