#!/bin/sh
# Remakes the README's pictures from the studio and the render service as they are built, so the
# pictures stay true: three screens of the studio (tools/screenshots/shots.mjs, headless Chromium
# against `morlix-render serve`) and a strip of frames from a video made by `morlix-render render`.
# Needs build/morlix-render (or MORLIX_RENDER) and frontend/dist; writes docs/images/*.webp.
set -eu
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
RENDER=${MORLIX_RENDER:-$ROOT/build/morlix-render}
DIST=$ROOT/frontend/dist
OUT=$ROOT/docs/images
# A public-domain portrait that Debian ships with scikit-image (python3-skimage).
PHOTO=/usr/lib/python3/dist-packages/skimage/data/astronaut.png

for need in "$RENDER" "$DIST/index.html" "$PHOTO"; do
  [ -e "$need" ] || { echo "make.sh: $need is missing (build first)" >&2; exit 1; }
done
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT INT TERM
mkdir -p "$OUT"

node "$ROOT/tools/screenshots/shots.mjs" "$RENDER" "$DIST" "$PHOTO" "$WORK"
for shot in studio-start studio-ready studio-result; do
  ffmpeg -v error -y -i "$WORK/$shot.png" -c:v libwebp -quality 82 "$OUT/$shot.webp"
done

# Six moments of one video, evenly spaced: silhouette, flash, reveal.
"$RENDER" render "$PHOTO" -o "$WORK/reveal.mp4" --name Alex --lang en --format landscape
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$WORK/reveal.mp4")
ffmpeg -v error -y -i "$WORK/reveal.mp4" \
  -vf "fps=6/$duration,scale=320:-2,tile=6x1" -frames:v 1 -c:v libwebp -quality 80 "$OUT/video-strip.webp"
ls -l "$OUT"
