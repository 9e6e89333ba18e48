#!/bin/sh
# The standalone as a JACK client, on a server with the dummy driver:
#   - notes sent to its midi_in sound on the frames morvek-render plays them on;
#   - with a timebase master rolling from bar 5 at 100 and at 140 BPM, ACID
#     LEAD's arpeggio follows it as it follows the offline host's transport;
#   - the connections of its ports come back at the next start, also to a port
#     that appears only after it started;
#   - a server that goes away leaves it running, its display saying so; on a
#     new server, choosing it in the Audio/MIDI settings brings the ports back.
# MORVEK_TEST_JACK_NAME names the server (default morvek-test-jack).
set -eu
app=$1 probe=$2 check=$3 render=$4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
. "$here/../gui/panel-window.sh"
start_display

start_sync_jack "${MORVEK_TEST_JACK_NAME:-morvek-test-jack}"

settings="$HOME/.config/morvek one.settings"
mkdir -p "$HOME/.config"
# use_preset NAME: the standalone's settings: this server, and the preset as
# the sound it starts with.
use_preset() {
  cat >"$settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="$JACK_DEFAULT_SERVER"
                 audioInputDeviceName="$JACK_DEFAULT_SERVER" audioDeviceRate="48000" audioDeviceBufferSize="256"/>
  </VALUE>
  <VALUE name="filterState" val="$("$probe" state "$1")"/>
</PROPERTIES>
XML
}

# has_port NAME: the server lists the port.
has_port() { jack_lsp | grep -qx "$1"; }

start_app() {
  timeout 500 "$app" >"$work/app.log" 2>&1 &
  pid=$!
  started $pid
  wait_for 240 has_port "morvek one:midi_in" || { jack_lsp; cat "$work/app.log"; fail "the standalone has no JACK ports"; }
}

stop_app() {
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

# connected A B: port A lists B among its connections.
connected() { jack_lsp -c "$1" | sed -n 's/^   //p' | grep -qx "$2"; }

use_preset "FILTER BASS"
start_app
for p in out_L out_R midi_in midi_out; do
  wait_for 80 has_port "morvek one:$p" || fail "no port $p"
done
jack_lsp -t "morvek one:midi_in" | grep -q midi || fail "midi_in carries no MIDI"
echo "ok: the client \"morvek one\" has out_L, out_R, midi_in and midi_out"

# Notes into midi_in against the offline render of the same file, on a
# program without arpeggiator.
"$check" phrase 120 "$work/phrase.mid" "$work/phrase.lua"
"$probe" play "$work/phrase.mid" "$work/jack.wav" 9 || fail "cannot play the phrase through JACK"
"$render" --preset "FILTER BASS" --midi "$work/phrase.mid" --seconds 9 --block 256 --float --quiet \
  --out "$work/render.wav"
"$probe" lag "$work/render.wav" "$work/jack.wav" || fail "the notes start on other frames than the render's"
"$check" compare "$work/jack.wav" "$work/render.wav" --correlation-above 0.99 ||
  fail "the phrase through JACK is not the render's"
echo "ok: notes from midi_in sound on the render's frames"
stop_app

use_preset "ACID LEAD"
start_app

# A timebase master from bar 5: ACID LEAD's arpeggio against the render from
# bar 1 with the same note at bar 5, less its first four bars. Each take on a
# fresh standalone, as each render is fresh: its glide would otherwise start
# from the last take's pitch.
for bpm in 100 140; do
  [ "$bpm" = 100 ] || { stop_app; start_app; }
  "$probe" held "$bpm" 5 "$work/held.mid"
  "$probe" master "$bpm" 5 "$work/held.mid" "$work/jack-$bpm.wav" 5 || fail "cannot roll the transport at $bpm BPM"
  bar5=$(awk -v b="$bpm" 'BEGIN { printf "%.0f", 16 * 60 / b * 48000 }')
  seconds=$(awk -v b="$bpm" 'BEGIN { printf "%.6f", 16 * 60 / b + 5 }')
  "$render" --program 0 --bpm "$bpm" --play --midi "$work/held.mid" --seconds "$seconds" --block 256 --float \
    --quiet --out "$work/render-$bpm.wav"
  "$probe" skip "$work/render-$bpm.wav" "$bar5" "$work/render-$bpm-bar5.wav"
  "$check" compare "$work/jack-$bpm.wav" "$work/render-$bpm-bar5.wav" --correlation-above 0.95 ||
    fail "the arpeggio does not follow the JACK transport at $bpm BPM"
done
echo "ok: the arpeggio follows a timebase master at 100 and 140 BPM from bar 5"

# Connections: the outputs crossed over, a sequencer into midi_in.
jack_disconnect "morvek one:out_L" system:playback_1 || true
jack_disconnect "morvek one:out_R" system:playback_2 || true
jack_connect "morvek one:out_L" system:playback_2
jack_connect "morvek one:out_R" system:playback_1
jack_midiseq morvek-test-seq 48000 0 60 1000 >/dev/null 2>&1 &
seq_pid=$!
started $seq_pid
wait_for 80 has_port morvek-test-seq:out || fail "the sequencer did not start"
jack_connect morvek-test-seq:out "morvek one:midi_in"
wait_for 80 grep -q "morvek-test-seq:out" "$settings" || fail "the connections are not kept in the settings"
stop_app
kill "$seq_pid"
wait "$seq_pid" 2>/dev/null || true
start_app
wait_for 80 connected "morvek one:out_L" system:playback_2 || fail "out_L is not connected again"
connected "morvek one:out_R" system:playback_1 || fail "out_R is not connected again"
! connected "morvek one:out_L" system:playback_1 || fail "out_L is connected to a port it was taken from"
jack_midiseq morvek-test-seq 48000 0 60 1000 >/dev/null 2>&1 &
seq_pid=$!
started $seq_pid
wait_for 80 connected "morvek one:midi_in" morvek-test-seq:out || fail "midi_in is not connected to the late port"
echo "ok: the connections come back at the next start, also to a port that appears later"

# The server goes away: the standalone runs on and its display says so.
eval "$(xdotool getwindowgeometry --shell "$(xdotool search --pid "$pid" --onlyvisible --name "morvek one" | head -n 1)")"
border=$(((WIDTH - panel_w) / 2))
panel_x=$((X + border))
panel_y=$((Y + HEIGHT - border - panel_h))
# Bright pixels in the upper half of the display's scope, where the notice's
# letters reach (as in standalone.sh).
notice_pixels() {
  import -window root "$work/shot.png"
  convert "$work/shot.png" -crop "306x5+$((panel_x + 584))+$((panel_y + 84))" +repage -depth 8 txt:- |
    sed -n 's/^[0-9]*,[0-9]*: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' |
    awk '$1 > 150 && $2 > 80 { n++ } END { print n + 0 }'
}
notice_shown() { [ "$(notice_pixels)" -gt 30 ]; }
notice_shown && fail "the notice shows while JACK plays"
kill "$seq_pid" "$jackd_pid"
wait "$jackd_pid" 2>/dev/null || true
wait_for 240 notice_shown || { cat "$work/app.log"; fail "no notice that the JACK server went away"; }
kill -0 "$pid" || fail "the standalone ended with the server"
echo "ok: the server went away, the standalone runs on and says so"

# A new server of the same name; SIGUSR1 makes the standalone open its
# Audio/MIDI settings and pick the server in the device list, through the
# dialog's own list as a user's click does.
jackd --no-realtime --sync --timeout 5000 -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jackd2.log" 2>&1 &
jackd_pid=$!
started $jackd_pid
wait_for 40 jack_lsp || { cat "$work/jackd2.log"; fail "the new jackd did not start"; }
! has_port "morvek one:midi_in" || fail "the standalone joined the new server unasked"
# $pid is timeout's; the signal goes to the standalone it runs.
kill -USR1 $(ps -o pid= --ppid "$pid")
for p in out_L out_R midi_in; do
  wait_for 80 has_port "morvek one:$p" || { jack_lsp; cat "$work/app.log"; fail "no port $p on the new server"; }
done
notice_gone() { ! notice_shown; }
wait_for 80 notice_gone || fail "the notice stays while the new server plays"
echo "ok: chosen again in the settings, the standalone is back on a new server"
