#!/usr/bin/env bash
# Encoder settings study: which x264 settings give the reveal's frames the best quality per
# second of encoding. Each case is one job's frames and sound, dumped raw by morlix-render
# (several photos x the three themes in landscape, plus portrait and square for the first
# photo); each setting encodes every case with Debian's ffmpeg the way the encoder does
# (same colour conversion, profile, key frames, sound and container), timed on the given
# cores, then is scored with ffmpeg's ssim and psnr filters against the lossless frames put
# through the same colour conversion, so only the codec's loss is scored. The table gives
# each setting's means and its ratios to the baseline, all measured in this run.
#
#   tools/bench.d/encode-study.sh [--quick]
#
#   --quick / MORLIX_STUDY_QUICK=1  the first photo's three themes and five settings only
#   MORLIX_STUDY_KEEP  a file to receive every case's figures (tab-separated), for a closer look
#   MORLIX_BUILD_DIR   build folder holding morlix-render (default: build/)
#   MORLIX_BENCH_CPUS  cores to run on, for taskset (default: 0,1 — a two-core machine)
#   MORLIX_STUDY_RUNS  timed encodes per setting and case; the best is kept (default: 1)
#   MORLIX_STUDY_PHOTOS  space-separated photos (default: three from Debian's python3-skimage)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${MORLIX_BUILD_DIR:-$ROOT/build}"
EXE="$BUILD/morlix-render"
CPUS="${MORLIX_BENCH_CPUS:-0,1}"
RUNS="${MORLIX_STUDY_RUNS:-1}"
QUICK="${MORLIX_STUDY_QUICK:-0}"
[ "${1:-}" = --quick ] && QUICK=1
SKIMAGE=/usr/lib/python3/dist-packages/skimage/data
# A person in a busy scene, a grey person on a plain ground, a close-up animal.
PHOTOS="${MORLIX_STUDY_PHOTOS:-$SKIMAGE/astronaut.png $SKIMAGE/camera.png $SKIMAGE/chelsea.png}"
THEMES="classic gold neon"
# shellcheck source=lib/encode-floor.bash
source "$ROOT/tools/bench.d/lib/encode-floor.bash"

# quick|name|x264 arguments; "q" marks the settings a quick run keeps. The first is the
# baseline every ratio is taken against (X264_BASELINE).
SETTINGS=(
  "q|${X264_BASELINE[*]#-}|${X264_BASELINE[*]}"
  "q|superfast crf23|-preset superfast -crf 23"
  "q|superfast crf23 anim|-preset superfast -crf 23 -tune animation"
  "-|superfast crf24 anim|-preset superfast -crf 24 -tune animation"
  "q|superfast crf19 anim mbtree|-preset superfast -crf 19 -tune animation -x264-params mbtree=1:rc-lookahead=10"
  "q|superfast crf20 anim mbtree|-preset superfast -crf 20 -tune animation -x264-params mbtree=1:rc-lookahead=10"
  "-|veryfast crf20 dia subme1|-preset veryfast -crf 20 -x264-params me=dia:subme=1"
)
if [ "$QUICK" = 1 ]; then
  PHOTOS="${PHOTOS%% *}"
  kept=()
  for setting in "${SETTINGS[@]}"; do [ "${setting%%|*}" = q ] && kept+=("$setting"); done
  SETTINGS=("${kept[@]}")
fi
SETTINGS=("${SETTINGS[@]#*|}")  # name|arguments from here on

[ -x "$EXE" ] || { echo "encode-study: $EXE not built (run ./studio build)" >&2; exit 1; }
for photo in $PHOTOS; do
  [ -r "$photo" ] || { echo "encode-study: $photo missing (Debian python3-skimage)" >&2; exit 1; }
done

# One case's raw frames are up to 1.7 GB: keep them in memory when /dev/shm has room.
SCRATCH_PARENT=/tmp
if [ -d /dev/shm ] && [ "$(df -Pk /dev/shm | awk 'NR==2 {print $4}')" -gt 4000000 ]; then SCRATCH_PARENT=/dev/shm; fi
WORK="$(mktemp -d "$SCRATCH_PARENT/morlix-encode-study.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

pin() { if command -v taskset >/dev/null; then taskset -c "$CPUS" "$@"; else "$@"; fi; }
now() { date +%s.%N; }
frame_size() {
  case "$1" in
    portrait) echo 1080x1920 ;;
    square) echo 1080x1080 ;;
    *) echo 1920x1080 ;;
  esac
}

CASES=()
first_photo="${PHOTOS%% *}"
for photo in $PHOTOS; do
  for theme in $THEMES; do CASES+=("$photo|$theme|landscape"); done
done
if [ "$QUICK" != 1 ]; then
  CASES+=("$first_photo|classic|portrait" "$first_photo|classic|square")
fi

echo "encode-study: cores $CPUS, ${#CASES[@]} cases x ${#SETTINGS[@]} settings, best of $RUNS"
echo "             load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
RESULTS="$WORK/results.tsv"  # setting, case, wall seconds, CPU seconds, bytes, ssim, psnr
: >"$RESULTS"

for c in "${!CASES[@]}"; do
  IFS='|' read -r photo theme format <<<"${CASES[$c]}"
  size="$(frame_size "$format")"
  pin "$EXE" render "$photo" -o "$WORK/dumped.mp4" --name ALEX --theme "$theme" --format "$format" \
    --dump-frames "$WORK/frames.rgba" --dump-audio "$WORK/audio.f32" >/dev/null 2>&1
  printf '  case %d: %s, %s, %s\n' "$c" "$(basename "$photo")" "$theme" "$format"
  declare -A best=() best_cpu=()
  for run in $(seq "$RUNS"); do
    # Settings take turns within a run, so a busy spell on shared cores is spread over all.
    for s in "${!SETTINGS[@]}"; do
      read -ra args <<<"${SETTINGS[$s]#*|}"
      TIMEFORMAT='%R %U %S'
      { time encode_floor "$size" "$WORK/frames.rgba" "$WORK/audio.f32" "$WORK/out.$s.mp4" \
        "${args[@]}"; } 2>"$WORK/time"
      read -r took user sys <"$WORK/time"
      cpu="$(awk -v u="$user" -v s="$sys" 'BEGIN {printf "%.3f", u + s}')"
      if [ -z "${best[$s]:-}" ] || awk -v a="$took" -v b="${best[$s]}" 'BEGIN {exit !(a < b)}'; then
        best[$s]="$took"
      fi
      if [ -z "${best_cpu[$s]:-}" ] || awk -v a="$cpu" -v b="${best_cpu[$s]}" 'BEGIN {exit !(a < b)}'; then
        best_cpu[$s]="$cpu"
      fi
    done
  done
  for s in "${!SETTINGS[@]}"; do
    scores="$(pin ffmpeg -nostdin -hide_banner -nostats -i "$WORK/out.$s.mp4" \
      -f rawvideo -pix_fmt rgba -s "$size" -r 30 -i "$WORK/frames.rgba" \
      -filter_complex "[1:v]$TO_YUV[ref];[0:v]split[d1][d2];[ref]split[r1][r2];[d1][r1]ssim[o1];[d2][r2]psnr[o2]" \
      -map '[o1]' -f null - -map '[o2]' -f null - 2>&1 |
      awk '/SSIM Y:/ {for (i = 1; i <= NF; i++) if ($i ~ /^All:/) {sub("All:", "", $i); ssim = $i}}
           /PSNR y:/ {for (i = 1; i <= NF; i++) if ($i ~ /^average:/) {sub("average:", "", $i); psnr = $i}}
           END {if (ssim == "" || psnr == "") exit 1; print ssim, psnr}')" || {
      echo "encode-study: scoring ${SETTINGS[$s]%%|*} failed" >&2
      exit 1
    }
    printf '%d\t%d\t%s\t%s\t%s\t%s\n' "$s" "$c" "${best[$s]}" "${best_cpu[$s]}" \
      "$(stat -c %s "$WORK/out.$s.mp4")" \
      "${scores// /$'\t'}" >>"$RESULTS"
  done
  unset best best_cpu
  rm -f "$WORK"/frames.rgba "$WORK"/audio.f32 "$WORK"/out.*.mp4
done

echo "             load average at end:   $(cut -d' ' -f1-3 /proc/loadavg)"
if [ -n "${MORLIX_STUDY_KEEP:-}" ]; then
  {
    printf 'setting\tcase\twall_s\tcpu_s\tbytes\tssim\tpsnr\n'
    awk -F'\t' -v OFS='\t' -v names="$(printf '%s\n' "${SETTINGS[@]%%|*}")" \
      -v cases="$(printf '%s\n' "${CASES[@]}")" \
      'BEGIN {split(names, n, "\n"); split(cases, k, "\n")} {$1 = n[$1 + 1]; $2 = k[$2 + 1]; print}' "$RESULTS"
  } >"$MORLIX_STUDY_KEEP"
fi
echo
names="$(printf '%s\n' "${SETTINGS[@]%%|*}")"
# Time and size ratios are of sums over all cases (one case's noise weighs by its length);
# "cpu" is the encode's user + system time, steadier than the wall clock on shared cores;
# "size max" is the largest single case's size ratio; "worse" counts cases whose SSIM or PSNR
# fell below the baseline's. A setting qualifies when its mean SSIM and PSNR are at least the
# baseline's and all cases together take at most 1.3 x the baseline's bytes.
awk -F'\t' -v names="$names" '
  BEGIN { n = split(names, name, "\n") }
  { s = $1 + 1; c = $2; t[s, c] = $3; u[s, c] = $4; b[s, c] = $5; q[s, c] = $6; p[s, c] = $7; cases[c] = 1 }
  END {
    printf "%-28s %6s %6s %5s %6s %6s %6s %6s %8s %6s %6s %5s  %s\n", "setting", "wall s", "cpu s", \
      "MB", "wall x", "cpu x", "size x", "max x", "SSIM", "PSNR", "dPSNR", "worse", "qualifies"
    for (s = 1; s <= n; s++) {
      T = U = B = Q = P = 0; m = 0; worse = 0; smax = 0
      for (c in cases) {
        T += t[s, c]; U += u[s, c]; B += b[s, c]; Q += q[s, c]; P += p[s, c]; m++
        if (b[s, c] / b[1, c] > smax) smax = b[s, c] / b[1, c]
        if (q[s, c] < q[1, c] || p[s, c] < p[1, c]) worse++
      }
      if (s == 1) { T1 = T; U1 = U; B1 = B; Q1 = Q; P1 = P }
      ok = (Q >= Q1 && P >= P1 && B <= 1.3 * B1) ? "yes" : "no"
      if (s == 1) ok = "baseline"
      printf "%-28s %6.2f %6.2f %5.2f %6.3f %6.3f %6.3f %6.3f %8.5f %6.2f %+6.2f %2d/%-2d  %s\n", \
        name[s], T / m, U / m, B / m / 1e6, T / T1, U / U1, B / B1, smax, Q / m, P / m, \
        (P - P1) / m, worse, m, ok
    }
  }' "$RESULTS"

# Each theme on its own: flat colours and rays differ in what they cost.
echo
echo "size x and dPSNR per theme (all photos and formats of that theme)"
awk -F'\t' -v names="$names" -v cases="$(printf '%s\n' "${CASES[@]}")" '
  BEGIN { n = split(names, name, "\n"); split(cases, k, "\n") }
  { split(k[$2 + 1], f, "|"); th = f[2]; s = $1 + 1; themes[th] = 1
    B[s, th] += $5; P[s, th] += $7; Q[s, th] += $6; m[s, th]++ }
  END {
    printf "%-28s", "setting"
    for (th in themes) printf " %22s", th
    printf "\n"
    for (s = 1; s <= n; s++) {
      printf "%-28s", name[s]
      for (th in themes)
        printf "   %5.3f x %+6.2f dB %s", B[s, th] / B[1, th], (P[s, th] - P[1, th]) / m[s, th], \
          (Q[s, th] >= Q[1, th] ? " " : "-")
      printf "\n"
    }
    print "(a trailing - marks a theme whose mean SSIM fell below the baseline'"'"'s)"
  }' "$RESULTS"
