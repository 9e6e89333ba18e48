#!/bin/sh
# The standalone on a JACK server with the dummy driver: it starts on JACK,
# its output ports connect to the server's playback ports, and a key of the
# on-screen keyboard held down sounds at its outputs.
set -eu
app=$1 check=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
. "$here/../gui/panel-window.sh"
start_jack

display=":$((100 + $$ % 800))"
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
started $!
export DISPLAY="$display"
wait_for 40 xdotool getdisplaygeometry || fail "Xvfb did not start"

# JUCE's own settings file chooses the device: JACK, the server's own ports.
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

timeout 60 "$app" >"$work/app.log" 2>&1 &
pid=$!
started $pid
wid=""
for _ in $(seq 1 80); do
  wid=$(xdotool search --pid "$pid" --onlyvisible --name "morvek one" 2>/dev/null | head -n 1) || true
  [ -n "$wid" ] && break
  sleep 0.25
done
[ -n "$wid" ] || { cat "$work/app.log"; fail "no window appeared"; }

wait_for 40 jack_lsp "morvek one:out_1" || { jack_lsp; cat "$work/app.log"; fail "the standalone has no JACK ports"; }
jack_lsp -c "morvek one:out_1" | grep -q "system:playback" || fail "the standalone's outputs are not connected"
echo "ok: the standalone runs on JACK with its outputs connected"

eval "$(xdotool getwindowgeometry --shell "$wid")"
border=$(((WIDTH - panel_w) / 2))
panel_x=$((X + border))
panel_y=$((Y + HEIGHT - border - panel_h))
# A white key low on the on-screen keyboard (which spans 106..1176 x 566..712).
xdotool mousemove $((panel_x + 330)) $((panel_y + 700))
sleep 0.3
xdotool mousedown 1
jack_rec -f "$work/key.wav" -b 32 -d 2 "morvek one:out_1" "morvek one:out_2" >/dev/null 2>&1 || fail "cannot record"
xdotool mouseup 1
"$check" level "$work/key.wav" 0.01 || fail "the held key did not sound"
echo "ok: a key of the on-screen keyboard sounds at the outputs"
