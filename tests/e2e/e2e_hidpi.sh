#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# HiDPI: the same two windows (one on speedometers, one on LED bars) at QT_SCALE_FACTOR 1
# and 2. At 2 each window must be exactly twice as wide and high; the picture, brought
# back to half size, must match the one at 1 (the meters and labels keep their places and
# proportions); and it must be drawn at its size, not enlarged: its finest detail is at
# single pixels, which a picture blown up from the small one has not; and the dial there
# is the one drawn at twice the size.
# Exit 77 when the machine lacks something.
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init e2e_hidpi
DESKTOP_SCREEN=1600x1200x24
realprog_quiet_lab 198.51.100.1 203.0.113.1

# mean_of <convert arguments...>: the mean grey of what they make, 0..1.
mean_of() { convert "$@" -colorspace Gray -format '%[fx:mean]' info:; }
# Detail at single pixels: how far a picture is from itself averaged over 2 x 2 blocks
# (0 for a picture whose pixels were simply doubled).
fine_detail() { mean_of "$1" \( +clone -scale 50% -scale 200% \) -compose difference -composite; }
# Edge steepness: the mean squared step between neighbouring pixels, across and down. An
# edge drawn over one pixel has twice the energy of the same edge smeared over two.
edge_energy() {
    local across down
    across=$(mean_of "$1" \( +clone -roll +1+0 \) -compose difference -composite -evaluate pow 2)
    down=$(mean_of "$1" \( +clone -roll +0+1 \) -compose difference -composite -evaluate pow 2)
    python3 -c 'import sys; print(float(sys.argv[1]) + float(sys.argv[2]))' "$across" "$down"
}
holds() { python3 -c "import sys; a, b = map(float, sys.argv[1:]); sys.exit(0 if $1 else 1)" "$2" "$3"; }

declare -A size
for scale in 1 2; do
    settings_write "$settings" "500 700 ANALOGE 15 10 0" "500 4000 DIGITAL 15 10 0"
    realprog_start "$ns" "$dir" QT_SCALE_FACTOR=$scale
    desktop_poll 15 realprog_window_for 198.51.100.1 || realprog_fail "scale $scale: no analog window"
    desktop_poll 15 realprog_window_for 203.0.113.1 || realprog_fail "scale $scale: no digital window"
    sleep 1 # both painted
    for mode in analog digital; do
        [ $mode = analog ] && address=198.51.100.1 || address=203.0.113.1
        id=$(realprog_window_for $address)
        size[$scale$mode]="$(desktop_info "$id" Width) $(desktop_info "$id" Height)"
        import -window "$id" "$realprog_artifacts/hidpi_${mode}_x$scale.png"
        realprog_window_shot "$id" "$realprog_artifacts/hidpi_${mode}_x${scale}_framed.png"
    done
    realprog_exit || realprog_fail "scale $scale: Exit did not end the program with status 0"
done

for mode in analog digital; do
    read -r w1 h1 <<<"${size[1$mode]}"
    read -r w2 h2 <<<"${size[2$mode]}"
    realprog_note "$mode window: ${w1}x$h1 at scale 1, ${w2}x$h2 at scale 2"
    [ "$w2" -eq $((2 * w1)) ] && [ "$h2" -eq $((2 * h1)) ] ||
        realprog_fail "$mode window is ${w2}x$h2 at scale 2, ${w1}x$h1 at scale 1"

    small=$realprog_artifacts/hidpi_${mode}_x1.png
    large=$realprog_artifacts/hidpi_${mode}_x2.png
    # The same layout: the large picture halved against the small one.
    difference=$(mean_of "$small" \( "$large" -scale 50% \) -compose difference -composite)
    # Drawn at its size: not pixels doubled, and edges as steep as drawing gives them,
    # where the small picture smoothly enlarged has them smeared over two pixels.
    detail=$(fine_detail "$large")
    small_detail=$(fine_detail "$small")
    energy=$(edge_energy "$large")
    convert "$small" -filter triangle -resize 200% "$realprog_work/blown_up.png"
    blown_up=$(edge_energy "$realprog_work/blown_up.png")
    realprog_note "$mode: halved vs scale 1 differ by $difference; single-pixel detail $detail (scale 1: $small_detail); edge energy $energy, the scale 1 picture enlarged $blown_up"
    holds "a < b" "$difference" 0.06 ||
        realprog_fail "$mode: at scale 2 the picture does not keep the layout of scale 1 (difference $difference)"
    holds "a > b / 10" "$detail" "$small_detail" ||
        realprog_fail "$mode: at scale 2 the picture looks like the scale 1 one with its pixels doubled"
    holds "a > 1.5 * b" "$energy" "$blown_up" ||
        realprog_fail "$mode: at scale 2 the picture is no sharper than the scale 1 one enlarged"
done

# The dial itself at scale 2 is the one drawn at twice the size, not the small one enlarged:
# a patch of its ticks clear of the needle and the labels (the download meter sits 195 twips
# down the window), against the same patch of each picture.
resources=${KELPARO_SOURCE_DIR:?}/src/resources
top=$((195 / realprog_twips_per_pixel))
patch="42x52+76+2" # in the dial's own pixels
read -r pw ph px py < <(tr 'x+' '  ' <<<"$patch")
shown=$realprog_work/dial_shown.png
convert "$realprog_artifacts/hidpi_analog_x2.png" -crop "$((2 * pw))x$((2 * ph))+$((2 * px))+$((2 * (top + py)))" +repage "$shown"
against_large=$(mean_of "$shown" \( "$resources/dial@2x.png" -crop "$((2 * pw))x$((2 * ph))+$((2 * px))+$((2 * py))" +repage \) \
    -compose difference -composite)
against_enlarged=$(mean_of "$shown" \( "$resources/dial.png" -crop "$patch" +repage -filter triangle -resize 200% \) \
    -compose difference -composite)
realprog_note "dial at scale 2: differs from dial@2x.png by $against_large, from dial.png enlarged by $against_enlarged"
holds "a < b / 3" "$against_large" "$against_enlarged" ||
    realprog_fail "at scale 2 the dial is not the one drawn at twice the size"
echo "PASS"
