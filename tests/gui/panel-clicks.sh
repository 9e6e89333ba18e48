#!/bin/sh
# End to end in a real window: the standalone runs on a private virtual X
# display; a knob, a strip segment, a step of the grid and the next-program
# button are worked with the mouse at their panel coordinates, a screenshot is
# taken after each, and a few pixel probes check that each change shows, and
# that Ctrl+Z takes all four back.
set -eu
app="$1"
if [ -z "${PANEL_DISPLAY_READY:-}" ]; then
  PANEL_DISPLAY_READY=1 exec xvfb-run -a -s "-screen 0 1600x1000x24" sh "$0" "$@"
fi
. "$(dirname "$0")/panel-window.sh"
. "$(dirname "$0")/screen-checks.sh"

shots=$(mktemp -d)
trap 'stop_panel; rm -rf "$shots"' EXIT

# "r g b" of the pixel at panel coordinates.
rgb() { pixels "$1" "$2" "$3" 1 1; }

near() { # near "r g b" R G B: every channel within 12
  set -- $1 "$2" "$3" "$4"
  [ $(( ($1 - $4) * ($1 - $4) < 144 && ($2 - $5) * ($2 - $5) < 144 && ($3 - $6) * ($3 - $6) < 144 )) -eq 1 ]
}

reddish() { # reddish "r g b": red well above green
  set -- $1
  [ $(($1 - $2)) -gt 60 ]
}

start_panel "$app"
sleep 1
xdotool mousemove 10 10
shoot "$shots/start.png"

# The cutoff knob (556, 176, 58 x 58), dragged up past the top of its travel:
# the amber value arc now reaches the end of the sweep, low right.
drag 585 205 -300
xdotool mousemove 10 10
sleep 0.5
shoot "$shots/knob.png"
check "knob turned" '[ "$(changed "$shots/start.png" "$shots/knob.png" 556 176 58 58)" -gt 40 ]'
check "value arc was short of the end" '[ "$(amber_around "$shots/start.png" 601 221)" -eq 0 ]'
check "value arc at the end of the sweep" '[ "$(amber_around "$shots/knob.png" 601 221)" -gt 1 ]'

# The HP segment of the filter mode strip (500, 178, 48 x 80, four segments).
before=$(rgb "$shots/knob.png" 524 240)
click 524 248
shoot "$shots/strip.png"
check "HP segment was not lit" '! near "$before" 58 26 18'
check "HP segment lit" 'near "$(rgb "$shots/strip.png" 524 240)" 58 26 18'

# The STEP button of step 2 of the grid (22, 456, 700 x 90).
before=$(rgb "$shots/strip.png" 119 462)
click 129 468
shoot "$shots/step.png"
if reddish "$before"; then
  check "step 2 switched off" '! reddish "$(rgb "$shots/step.png" 119 462)"'
else
  check "step 2 switched on" 'reddish "$(rgb "$shots/step.png" 119 462)"'
fi

# The next-program button (616, 102, 32 x 22): a new name, FACTORY 002/100.
click 632 113
xdotool mousemove 10 10
sleep 0.3
shoot "$shots/next.png"
check "name field shows the next program" '[ "$(changed "$shots/step.png" "$shots/next.png" 580 24 314 26)" -gt 40 ]'
check "OLED shows the next program" '[ "$(changed "$shots/step.png" "$shots/next.png" 584 56 120 14)" -gt 10 ]'

# Ctrl+Z four times takes back the program load, the step, the strip and the
# knob: the knob and the strip look as they started, the name as before.
for _ in 1 2 3 4; do
  xdotool key ctrl+z
  sleep 0.2
done
sleep 0.3
shoot "$shots/undone.png"
check "undo: knob as it started" '[ "$(changed "$shots/start.png" "$shots/undone.png" 556 176 58 58)" -eq 0 ]'
check "undo: strip as it started" '[ "$(changed "$shots/start.png" "$shots/undone.png" 500 178 48 80)" -eq 0 ]'
check "undo: name as it started" '[ "$(changed "$shots/start.png" "$shots/undone.png" 580 24 314 26)" -eq 0 ]'
# The plaque never changes: the window stayed where it was.
check "plaque unchanged" '[ "$(changed "$shots/start.png" "$shots/next.png" 28 24 268 107)" -eq 0 ]'

[ "$failures" -eq 0 ] || { [ -z "${PANEL_SHOTS:-}" ] || cp "$shots"/*.png "$PANEL_SHOTS"/; exit 1; }
echo "all panel changes visible"
