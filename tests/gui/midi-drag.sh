#!/bin/sh
# The MIDI tile in a real window: the standalone runs on a private virtual X
# display beside a small XDND drop target. A click on the tile changes the
# length it shows; the tile dragged onto the target drops a file:// URI of a
# Standard MIDI File of that length, named after the program and tempo.
#   midi-drag.sh STANDALONE DROP_TARGET
set -eu
app="$1"
target="$2"
if [ -z "${PANEL_DISPLAY_READY:-}" ]; then
  PANEL_DISPLAY_READY=1 exec xvfb-run -a -s "-screen 0 1600x1000x24" sh "$0" "$@"
fi
. "$(dirname "$0")/panel-window.sh"
. "$(dirname "$0")/screen-checks.sh"

work=$(mktemp -d)
# The standalone writes the dragged file below its temporary folder.
export TMPDIR="$work"
tpid=""
trap 'stop_panel; [ -z "$tpid" ] || kill "$tpid" 2>/dev/null || true; rm -rf "$work"' EXIT

start_panel "$app"
sleep 1
# The tile: (298, 432), 96 x 22 on the panel.
tile_x=$((panel_x + 346))
tile_y=$((panel_y + 443))
drop_x=$((panel_x + panel_w + 20))
drop_y=200
"$target" "$drop_x" "$drop_y" >"$work/target.log" 2>&1 &
tpid=$!
sleep 0.5

xdotool mousemove 10 10
sleep 0.3
import -window root -crop "96x22+$((tile_x - 48))+$((tile_y - 11))" "$work/before.png"
xdotool mousemove "$tile_x" "$tile_y"
sleep 0.2
xdotool click 1
xdotool mousemove 10 10
sleep 0.4
import -window root -crop "96x22+$((tile_x - 48))+$((tile_y - 11))" "$work/after.png"
differ=$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1 | awk '{ printf "%d", $1 }')
check "a click changes the length the tile shows" '[ "$differ" -gt 20 ]'

xdotool mousemove "$tile_x" "$tile_y"
sleep 0.2
xdotool mousedown 1
for i in $(seq 1 20); do
  xdotool mousemove $((tile_x + (drop_x + 120 - tile_x) * i / 20)) $((tile_y + (drop_y + 80 - tile_y) * i / 20))
  sleep 0.05
done
sleep 0.3
xdotool mouseup 1
for _ in $(seq 1 20); do
  grep -q '^URI ' "$work/target.log" && break
  sleep 0.25
done
cat "$work/target.log"

uri=$(sed -n 's/^URI //p' "$work/target.log" | head -n 1 | tr -d '\r')
path=$(printf '%s' "$uri" | sed 's|^file://||' | sed 's/%20/ /g')
check "the target saw the drag enter" 'grep -q "^ENTER" "$work/target.log"'
check "the drop carries a file URI with its spaces encoded" 'printf "%s" "$uri" | grep -q "^file:///.*bpm%208bars\.mid$"'
check "the file lies in the temporary folder" '[ -f "$path" ] && case "$path" in "$work"/*) true ;; *) false ;; esac'
check "the file is a Standard MIDI File" '[ "$(head -c 4 "$path" 2>/dev/null)" = "MThd" ]'

[ "$failures" -eq 0 ] || exit 1
echo "the tile drops its MIDI file"
