#!/usr/bin/env bash
# Renders a set of photos in every video format through the real service road (cut-out,
# compose, sound, encode) and lays the decoded frames at 1.5, 3.0, 3.7, 4.5 and 6.0 s side by
# side, one contact sheet per photo and format, to look at what a viewer sees.
#
#   render/compose/tools/contact_sheets.sh [OUT_DIR] [PHOTO_NAME...]
#
# OUT_DIR defaults to build/contact-sheets. Photos come from Debian's python3-skimage data and
# from fixtures made here from them (a group, a close-up, a small subject in a big photo, a
# subject cut off by the photo's edge, a texture); name some to render only those.
#   MORLIX_BUILD_DIR      build folder holding morlix-render (default: build/)
#   MORLIX_SHEET_FORMATS  formats to render (default: "landscape portrait square")
#   MORLIX_SHEET_NAMES    names announced, separated by "|" (default: "ALEX|" + 60 letters)
#   MORLIX_SHEET_STYLES   lettering styles (default: "solid"; all: "solid hollow arcade sans")
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
BUILD="${MORLIX_BUILD_DIR:-$ROOT/build}"
EXE="$BUILD/morlix-render"
OUT="${1:-$BUILD/contact-sheets}"
shift || true
DATA=/usr/lib/python3/dist-packages/skimage/data
FORMATS="${MORLIX_SHEET_FORMATS:-landscape portrait square}"
LONG_NAME="MARIA DEL CARMEN DE LOS ANGELES SANTOS OLIVER Y GARCIA DE LA"
NAMES="${MORLIX_SHEET_NAMES:-ALEX|$LONG_NAME}"
STYLES="${MORLIX_SHEET_STYLES:-solid}"
TIMES="1.5 3.0 3.7 4.5 6.0"

[ -x "$EXE" ] || { echo "contact-sheets: $EXE not built" >&2; exit 1; }
[ -d "$DATA" ] || { echo "contact-sheets: $DATA missing (Debian python3-skimage)" >&2; exit 1; }
for tool in ffmpeg convert montage; do
  command -v "$tool" >/dev/null || { echo "contact-sheets: $tool missing" >&2; exit 1; }
done

mkdir -p "$OUT/photos" "$OUT/videos" "$OUT/frames" "$OUT/tmp"
# The encoder's scratch files stay in our own folder, out of reach of other cleaners.
export TMPDIR="$OUT/tmp"

# The fixtures, made from the Debian pictures.
make_fixtures() {
  local p="$OUT/photos"
  cp "$DATA/astronaut.png" "$p/person.png"
  cp "$DATA/chelsea.png" "$p/pet.png"
  cp "$DATA/coffee.png" "$p/object.png"
  cp "$DATA/rocket.jpg" "$p/rocket.jpg"
  cp "$DATA/camera.png" "$p/camera.png"
  cp "$DATA/motorcycle_left.png" "$p/motorbike.png"
  # Three people side by side.
  convert \( "$DATA/astronaut.png" -crop 300x512+100+0 +repage \) \
    \( "$DATA/camera.png" -resize 512x512 -crop 300x512+100+0 +repage \) \
    \( "$DATA/astronaut.png" -flop -crop 300x512+100+0 +repage \) +append "$p/group.png"
  # A face filling the photo, cut off on every side but the top.
  convert "$DATA/astronaut.png" -crop 230x260+140+10 +repage -resize 250% "$p/closeup.png"
  # A small cup on a big lawn (the cup cut round, so no photo-in-a-photo rectangle shows).
  convert "$DATA/coffee.png" -resize 50% \
    \( -size 300x225 xc:black -fill white -draw "ellipse 150 118 128 100 0 360" -blur 0x2 \) \
    -alpha off -compose CopyOpacity -composite "$OUT/cup.png"
  convert -size 2400x1600 "tile:$DATA/grass.png" -modulate 100,40 "$OUT/cup.png" \
    -gravity center -geometry +300+200 -compose over -composite -type TrueColor -quality 92 \
    "$p/small_subject.jpg"
  # A person cut off by the photo's left edge.
  convert "$DATA/astronaut.png" -crop 220x512+0+0 +repage "$p/cut_off.png"
  # A motorbike whose back wheel runs out of the photo on the right.
  convert "$DATA/motorcycle_left.png" -crop 560x500+0+0 +repage "$p/cut_off_bike.png"
  # Textures: nothing stands out, so the service must refuse them.
  cp "$DATA/brick.png" "$p/texture_brick.png"
  cp "$DATA/text.png" "$p/texture_text.png"
}
make_fixtures

wanted=("$@")
selected() {
  [ "${#wanted[@]}" -eq 0 ] && return 0
  local name
  for name in "${wanted[@]}"; do [ "$name" = "$1" ] && return 0; done
  return 1
}

IFS='|' read -r -a names <<<"$NAMES"
for photo in "$OUT"/photos/*; do
  base="$(basename "${photo%.*}")"
  selected "$base" || continue
  for format in $FORMATS; do
    for style in $STYLES; do
      for i in "${!names[@]}"; do
        name="${names[$i]}"
        label="${base}_${format}_name$((i + 1))"
        [ "$style" = solid ] || label="${label}_$style"
        video="$OUT/videos/$label.mp4"
        if ! "$EXE" render "$photo" -o "$video" --name "$name" --format "$format" \
          --font-style "$style" 2>"$OUT/videos/$label.err"; then
          echo "$label: refused: $(cat "$OUT/videos/$label.err")"
          # A refused photo is refused in every style.
          continue 3
        fi
        tiles=()
        for t in $TIMES; do
          frame="$OUT/frames/${label}_${t}s.png"
          ffmpeg -v error -y -ss "$t" -i "$video" -frames:v 1 "$frame"
          tiles+=("$frame")
        done
        # Frames as the video shows them, scaled so a sheet stays easy to look at.
        if [ "$format" = portrait ]; then geometry=360x640+6+6; else geometry=640x360+6+6; fi
        [ "$format" = square ] && geometry=480x480+6+6
        montage "${tiles[@]}" -tile "${#tiles[@]}x1" -geometry "$geometry" -background '#202020' \
          -title "$label  (${TIMES// / s, } s)" -fill white "$OUT/$label.png"
        echo "$label: $OUT/$label.png"
      done
    done
  done
done
