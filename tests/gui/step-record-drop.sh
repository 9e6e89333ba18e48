#!/bin/sh
# Step record and a dropped MIDI file in a real window: the standalone on a
# private virtual X display and a JACK server with the dummy driver (so its
# audio callback runs and takes the on-screen keys). A text file dropped on
# the step grid changes nothing; a .mid file dropped there through XDND
# becomes the pattern; with REC on, clicked keys and REST write steps and the
# cursor moves along the grid.
#   step-record-drop.sh STANDALONE DRAG_SOURCE RENDER [SHOTS_FOLDER]
set -eu
app=$1 source=$2 render=$3 keep=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../hosts/common.sh"
. "$here/panel-window.sh"
. "$here/screen-checks.sh"
shots="$work"

start_display

export JACK_DEFAULT_SERVER="${MORVEK_TEST_JACK:-morvek-test-step-record-drop}"
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
started $!
wait_for 40 jack_lsp || { cat "$work/jackd.log"; fail "jackd did not start"; }
mkdir -p "$HOME/.config"
cat >"$HOME/.config/morvek one.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000" audioDeviceBufferSize="256"/>
  </VALUE>
</PROPERTIES>
XML

# A line unlike any factory pattern, as the export writes it.
line="$work/rising line.mid"
"$render" --program 0 --quiet --seconds 4 --arp-midi "$line" \
  --pattern "3:0;1:2;1:4;1:5;7:7;1:7;1:9;1:11;3:12;0:0;1:12;0:0;5:-12;1:0;1:-5;0:0"
printf 'not notes\n' >"$work/notes.txt"

show_app 90

# The grid: (22, 456), 700 x 90 on the panel; drops land on its middle.
drop() {
  "$source" "$1" $((panel_x + 372)) $((panel_y + 500)) >"$work/drop.log" 2>&1 || true
  sleep 1
  xdotool mousemove 5 5
  sleep 0.3
}
grid() { changed "$1" "$2" 22 456 700 90; }

xdotool mousemove 5 5
sleep 0.3
shoot "$work/start.png"
drop "$work/notes.txt"
shoot "$work/text.png"
check "a dropped text file changes no step" '[ "$(grid "$work/start.png" "$work/text.png")" -eq 0 ]'

drop "$line"
cat "$work/drop.log"
shoot "$work/imported.png"
check "the grid finished the drop" 'grep -q "^FINISHED" "$work/drop.log"'
check "a dropped MIDI file becomes the pattern" '[ "$(grid "$work/text.png" "$work/imported.png")" -gt 500 ]'

# REC, then keys clicked on the on-screen keyboard (white keys from C2, 29.4
# pixels apart, at (106, 600)) and REST.
click 50 565
shoot "$work/rec-on.png"
check "REC lights up" '[ "$(changed "$work/imported.png" "$work/rec-on.png" 22 554 56 22)" -gt 100 ]'
# Low on a key is loud (an accent), high up soft.
for key_y in 0:700 2:640 4:640 7:700; do
  click $((106 + ${key_y%:*} * 294 / 10 + 14)) "${key_y#*:}"
done
click 107 565
xdotool mousemove 5 5
sleep 0.5
shoot "$work/recorded.png"
check "the clicked keys and REST write steps" '[ "$(grid "$work/rec-on.png" "$work/recorded.png")" -gt 500 ]'
check "the cursor outlines step 6, which the take has not reached" '[ "$(changed "$work/rec-on.png" "$work/recorded.png" 268 518 48 26)" -gt 10 ]'

if [ -n "$keep" ]; then
  convert "$work/imported.png" -crop "720x200+$((panel_x + 12))+$((panel_y + 400))" +repage "$keep/h30a-import.png"
  convert "$work/recorded.png" -crop "720x200+$((panel_x + 12))+$((panel_y + 400))" +repage "$keep/h30a-rec.png"
  convert "$work/recorded.png" -crop "${panel_w}x${panel_h}+$panel_x+$panel_y" +repage "$keep/h30a-panel.png"
fi

[ "$failures" -eq 0 ] || { cat "$work/app.log"; exit 1; }
echo "step record and a dropped MIDI file work in the window"
