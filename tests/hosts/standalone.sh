#!/bin/sh
# The standalone on a JACK server with the dummy driver: without a running
# server it has no audio device and its display says where to choose one; on
# the server it starts on JACK, its output ports connect to the server's
# playback ports, the display says nothing of the kind, and a key of the
# on-screen keyboard held down sounds at its outputs.
set -eu
app=$1 check=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
. "$here/../gui/panel-window.sh"
start_display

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

# Bright pixels in the upper half of the display's scope (panel 584..890 x
# 84..88): the notice's letters reach there, the trace of a silent output
# does not.
notice_pixels() {
  import -window root "$work/shot.png"
  convert "$work/shot.png" -crop "306x5+$((panel_x + 584))+$((panel_y + 84))" +repage -depth 8 txt:- |
    sed -n 's/^[0-9]*,[0-9]*: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' |
    awk '$1 > 150 && $2 > 80 { n++ } END { print n + 0 }'
}

show_app
lit=$(notice_pixels)
[ "$lit" -gt 30 ] || fail "no notice of the missing audio output ($lit pixels)"
echo "ok: without an audio device the display says where to choose one ($lit pixels)"
kill "$pid"
wait "$pid" 2>/dev/null || true

start_jack
show_app
has_port() { jack_lsp | grep -qx "$1"; }
wait_for 80 has_port "morvek one:out_L" || { jack_lsp; cat "$work/app.log"; fail "the standalone has no JACK ports"; }
jack_lsp -c "morvek one:out_L" | grep -q "system:playback" || fail "the standalone's outputs are not connected"
echo "ok: the standalone runs on JACK with its outputs connected"
lit=$(notice_pixels)
[ "$lit" -lt 5 ] || fail "the notice stays while JACK plays ($lit pixels)"
# A white key low on the on-screen keyboard (which spans 106..1176 x 566..712).
xdotool mousemove $((panel_x + 330)) $((panel_y + 700))
sleep 0.3
xdotool mousedown 1
jack_rec -f "$work/key.wav" -b 32 -d 2 "morvek one:out_L" "morvek one:out_R" >/dev/null 2>&1 || fail "cannot record"
xdotool mouseup 1
"$check" level "$work/key.wav" 0.01 || fail "the held key did not sound"
echo "ok: a key of the on-screen keyboard sounds at the outputs"
