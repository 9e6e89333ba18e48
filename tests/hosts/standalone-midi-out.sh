#!/bin/sh
# MIDI OUT from the standalone on a JACK server with the dummy driver: with
# "midi_out" on, its JACK port midi_out sends what morvek-render --arp-midi
# writes for the same sound and the same held key, event for event and to the
# sample, counted from the first note-on as in jalv-midi-out.sh.
set -eu
app=$1 check=$2 render=$3 program=$4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
start_display

start_sync_jack morvek-test-standalone-midi-out
# The server goes first: a client killed before it would stall it.
trap 'kill "$jackd_pid" 2>/dev/null; stop_all' EXIT

bars=2
"$check" held 120 1 "$work/key.mid" "$work/key.lua" 64 || fail "no key file"
sound="--program $program --set arp_on=1 --set arp_sync=0 --set arp_bpm=120"
# shellcheck disable=SC2086
"$render" --midi "$work/key.mid" --rate 48000 --block 256 --seconds 4 --quiet --arp-midi "$work/expected.mid" \
  $sound || fail "morvek-render --arp-midi failed"
# shellcheck disable=SC2086
state=$("$check" store "MIDI OUT" $sound --set midi_out=1) || fail "the sound was not stored"
mkdir -p "$HOME/.config"
cat >"$HOME/.config/morvek one.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="$JACK_DEFAULT_SERVER"
                 audioInputDeviceName="$JACK_DEFAULT_SERVER" audioDeviceRate="48000" audioDeviceBufferSize="256"/>
  </VALUE>
  <VALUE name="filterState" val="$state"/>
</PROPERTIES>
XML

timeout 120 "$app" >"$work/app.log" 2>&1 &
started $!
wait_for 240 jack_lsp "morvek one:midi_out" || { cat "$work/app.log"; jack_lsp; fail "the standalone has no midi_out"; }
stdbuf -oL jack_midi_dump -a dump >"$work/out.dump" 2>/dev/null &
started $!
wait_for 40 jack_connect "morvek one:midi_out" dump:input || { jack_lsp; fail "cannot connect midi_out"; }
jack_midiseq key 240000 0 36 235000 >/dev/null 2>&1 &
started $!
wait_for 20 jack_connect key:out "morvek one:midi_in" || fail "cannot connect the key"
# The loop's next start after the connection sends the key: at most 5 s,
# then the two bars and some room.
sleep 10

grep -q "^ *[0-9]*: 90" "$work/out.dump" || { cat "$work/out.dump" "$work/app.log"; fail "midi_out sent no note"; }
"$check" midi-out "$work/out.dump" "$work/expected.mid" $bars || {
  cat "$work/out.dump"
  fail "midi_out does not send the export's notes"
}
echo "ok: the standalone's midi_out sends the notes of --arp-midi to the sample"
