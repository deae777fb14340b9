#!/usr/bin/env bash
# Regenerates the editor's background picture, resources/background.png (1600 x 800, RGBA,
# opaque), from its drawing program, and the Windows app's icon cut from it. Only needed after
# changing the artwork: the PNGs are committed, so builds never run this.
# Needs: python3, librsvg2-bin (rsvg-convert), imagemagick, fonts-inter, fonts-league-spartan.
set -euo pipefail
cd "$(dirname "$0")/.."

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
