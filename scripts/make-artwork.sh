#!/usr/bin/env bash
# Regenerates the pictures drawn from the product's artwork: the editor's background,
# resources/background.png (1600 x 800, RGBA, opaque), the standalone app's icon in
# resources/icons/hicolor (SVG and PNGs in the sizes desktops ask for), and the Windows app's
# icon cut from the background. Only needed after changing the artwork: the results are
# committed, so builds never run this.
# Usage: scripts/make-artwork.sh [all|background|icons]   (default: all)
# Needs: python3, librsvg2-bin (rsvg-convert); for the background also imagemagick,
# fonts-inter and fonts-league-spartan.
set -euo pipefail
cd "$(dirname "$0")/.."

what="${1:-all}"
case "$what" in
  all | background | icons) ;;
  *) echo "usage: $0 [all|background|icons]" >&2; exit 2 ;;
esac

# The icon has no text and its sizes are plain renders of one SVG; rsvg-convert writes PNGs
# without time stamps, so an unchanged drawing gives the same files.
make_icons() {
  local name=corvath-transient-designer icons=resources/icons/hicolor size folder
  mkdir -p "$icons/scalable/apps"
  python3 resources/artwork/draw_icon.py "$icons/scalable/apps/$name.svg"
  for size in 16 22 24 32 48 64 128 256; do
    folder="$icons/${size}x${size}/apps"
    mkdir -p "$folder"
    rsvg-convert --width "$size" --height "$size" --output "$folder/$name.png" \
      "$icons/scalable/apps/$name.svg"
  done
  echo "Icons written to $icons"
}

if [ "$what" = icons ]; then
  make_icons
  exit 0
fi

svg=resources/artwork/background.svg
png=resources/background.png

python3 resources/artwork/draw_background.py "$svg"
rendered=$(mktemp --suffix=.png)
trap 'rm -f "$rendered"' EXIT
rsvg-convert --width 1600 --height 800 --output "$rendered" "$svg"
# 8 bits per channel with alpha, without time stamps, so that regenerating an unchanged
# drawing gives the same file.
convert "$rendered" -strip -define png:exclude-chunks=date,time PNG32:"$png"
identify -format '%f: %wx%h %[channels] opaque=%[opaque]\n' "$png"

# The Windows app's icon, resources/app-icon.png: the punch knob, cut round out of the picture.
convert "$png" -crop 330x330+925+320 +repage \
  \( -size 330x330 xc:black -fill white -draw "circle 165,165 165,2" \) \
  -alpha off -compose CopyOpacity -composite -resize 256x256 \
  -strip -define png:exclude-chunks=date,time PNG32:resources/app-icon.png

# The editor's knobs circle these discs: print each disc's measured pixel box (pixels at least
# half covered by its amber rim, within a circle that leaves out the scale marks) next
# to the box the layout needs.
measure_disc() { # name cx cy radius expected
  local name=$1 cx=$2 cy=$3 radius=$4 expected=$5 x0 y0 size
  x0=$(( ${cx%.*} - radius - 4 )); y0=$(( ${cy%.*} - radius - 4 )); size=$(( 2 * radius + 9 ))
  convert "$png" -crop "${size}x${size}+${x0}+${y0}" +repage \
    -fx "hypot(i+0.5-($cx-$x0), j+0.5-($cy-$y0)) <= $radius + 8 && (r-b) >= 0.33 ? 1 : 0" \
    -format "%@\n" info: | {
      IFS='x+' read -r w h x y
      printf '%-8s x %d..%d, y %d..%d   (layout needs %s)\n' "$name" $((x0 + x)) $((x0 + x + w - 1)) \
        $((y0 + y)) $((y0 + y + h - 1)) "$expected"
    }
}
measure_disc punch 1090 484.75 152 "x 938..1241, y 333..636"
measure_disc speed 826 582 58 "x 768..883, y 524..639"
measure_disc release 1353.5 582 58 "x 1295..1411, y 524..639"

if [ "$what" = all ]; then
  make_icons
fi
