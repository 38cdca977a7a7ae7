#!/usr/bin/env bash
# Rasterises the ball emblem into every favicon, touch icon, installable-app icon and
# desktop bundle icon. Deterministic: running it twice gives the same bytes.
# Needs librsvg2-bin, imagemagick, icoutils and icnsutils (Debian).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
# Output folders may be redirected (a test rebuilds into scratch folders and compares).
public="${BRAND_PUBLIC_DIR:-$root/frontend/public}"
shell_icons="${BRAND_SHELL_ICONS_DIR:-$root/shell/icons}"
emblem="$here/emblem.svg"
# The stand-in convert some machines put first on PATH is not enough here.
IM="${IM:-/usr/bin/convert}"

for tool in rsvg-convert icotool png2icns "$IM"; do
  command -v "$tool" >/dev/null || { echo "make-images: missing $tool" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$public" "$shell_icons"

# The raster pictures use the slightly shifted colours of the printed brand sheet and are
# cropped to the ball's ink (the 24-unit outline reaches from 4 to 508), so "fits the
# square" means the ball itself touches the edges.
sed -e 's/#EE1515/#ED1516/g' -e 's/#F8FAFC/#F7FAFC/g' -e 's/#111827/#101827/g' \
  -e 's/viewBox="0 0 512 512"/viewBox="4 4 504 504"/' "$emblem" >"$work/ball.svg"

# PNG writer options that leave no time stamps or host-dependent text in the file.
png_opts=(-strip -define png:exclude-chunks=date,time,tEXt,zTXt,iTXt)

# ball SIZE OUT: the ball drawn SIZE pixels wide on a transparent square of the same size.
ball() {
  rsvg-convert -w "$1" -h "$1" -f png "$work/ball.svg" -o "$work/raw.png"
  "$IM" "$work/raw.png" "${png_opts[@]}" "PNG32:$2"
}

# padded CANVAS MARGIN OUT: the ball inside a transparent square with MARGIN empty pixels each side.
padded() {
  local inner=$(($1 - 2 * $2))
  ball "$inner" "$work/inner.png"
  "$IM" "$work/inner.png" -background none -gravity center -extent "${1}x${1}" "${png_opts[@]}" "PNG32:$3"
}

# opaque CANVAS OUT: the ball at about 86 % of the width on the dark brand square, a little
# below the centre, leaving room for masked icon shapes.
opaque() {
  local s=$1
  local size=$(((442 * s + 256) / 512)) x=$(((34 * s + 256) / 512)) y=$(((44 * s + 256) / 512))
  ball "$size" "$work/inner.png"
  "$IM" -size "${s}x${s}" xc:'#191a1c' "$work/inner.png" -geometry "+${x}+${y}" -composite \
    -alpha set -channel A -evaluate set 100% +channel "${png_opts[@]}" "PNG32:$2"
}

# Vector files: the emblem itself.
cp "$emblem" "$public/pwa-192x192.svg"
cp "$emblem" "$public/pwa-512x512.svg"
cp "$emblem" "$public/favicon.svg"

padded 96 1 "$public/favicon-96x96.png"
padded 180 2 "$public/apple-touch-icon.png"
opaque 192 "$public/web-app-manifest-192x192.png"
opaque 512 "$public/web-app-manifest-512x512.png"

for s in 16 24 32 48 64 128 256 512 1024; do
  padded "$s" 0 "$work/icon-$s.png"
done
icotool -c -o "$public/favicon.ico" "$work/icon-48.png" "$work/icon-32.png" "$work/icon-16.png"

cp "$work/icon-32.png" "$shell_icons/32x32.png"
cp "$work/icon-128.png" "$shell_icons/128x128.png"
cp "$work/icon-256.png" "$shell_icons/128x128@2x.png"
icotool -c -o "$shell_icons/icon.ico" "$work/icon-16.png" "$work/icon-24.png" "$work/icon-32.png" \
  "$work/icon-48.png" "$work/icon-64.png" "$work/icon-128.png" -r "$work/icon-256.png"
png2icns "$shell_icons/icon.icns" "$work/icon-16.png" "$work/icon-32.png" "$work/icon-48.png" \
  "$work/icon-128.png" "$work/icon-256.png" "$work/icon-512.png" "$work/icon-1024.png" >/dev/null

echo "make-images: wrote brand images to $public and $shell_icons"
