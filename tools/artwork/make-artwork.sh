#!/bin/sh
# Renders the editor's eleven images into resources/ (or into the folder given).
# Needs the Debian packages povray, imagemagick and fonts-dejavu-core.
# Not part of the build: run it after changing a scene, look at the pictures,
# and commit them.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/../../resources}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# render SCENE WIDTH HEIGHT NAME [povray options...]
render()
{
    scene=$1 width=$2 height=$3 name=$4
    shift 4
    if ! povray +I"$here/$scene" +L"$here" +O"$work/$name.png" +W"$width" +H"$height" \
        +A0.05 +WT4 -D "$@" >"$work/$name.log" 2>&1; then
        cat "$work/$name.log" >&2
        exit 1
    fi
}

jpeg() { convert "$work/$1.png" -strip -quality 92 "$out/$1.jpg"; }
png() { convert "$work/$1.png" -strip -define png:exclude-chunks=date,time "$out/$1.png"; }

render tubes.pov 588 262 tubes_cold Declare=Hot=0
render tubes.pov 588 262 tubes_hot Declare=Hot=1
render knob.pov 256 256 knob +UA
render led.pov 64 64 led_off Declare=Lit=0 +UA
render led.pov 64 64 led_red Declare=Lit=1 +UA
render led.pov 64 64 led_amber Declare=Lit=2 +UA
render button.pov 96 96 btn_off Declare=Lit=0
render button.pov 96 96 btn_red Declare=Lit=1
render button.pov 96 96 btn_amber Declare=Lit=2
render plaque.pov 560 224 plaque +UA

for name in tubes_cold tubes_hot btn_off btn_red btn_amber; do jpeg $name; done
for name in knob led_off led_red led_amber plaque; do png $name; done

# The panel texture: fine powder-coat grain over a faint mottle, both blurred
# with wrap-around so the tile repeats without a seam.
convert -size 512x512 xc:gray50 -seed 11 +noise Gaussian -virtual-pixel tile -blur 0x0.55 \
    -colorspace Gray -auto-level "$work/grain.png"
convert -size 512x512 xc:gray50 -seed 12 +noise Random -virtual-pixel tile -blur 0x18 \
    -colorspace Gray -auto-level "$work/mottle.png"
convert "$work/grain.png" "$work/mottle.png" -colorspace Gray -fx '0.055 + 0.12*u + 0.04*v' \
    -colorspace sRGB -type TrueColor -channel B -evaluate multiply 1.12 -channel R -evaluate multiply 0.97 \
    +channel -strip -quality 92 "$out/panel.jpg"
