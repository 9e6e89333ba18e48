#!/bin/sh
# MIDI OUT in jalv on a JACK server with the dummy driver. With "midi_out" on,
# the plug-in's MIDI port sends what morvek-render --arp-midi writes for the
# same sound and the same held key, event for event and to the sample: the
# port's events, recorded by jack_midi_dump, are counted from the first
# note-on, which the arpeggiator plays on the key's own frame as the export
# plays it on its first sample. With "midi_out" off, the port sends nothing.
set -eu
lv2_dir=$1 check=$2 render=$3 uri=$4 program=$5
. "$(dirname "$0")/common.sh"
export LV2_PATH="$lv2_dir:/usr/lib/lv2"
start_sync_jack morvek-test-jalv-midi-out
# The server goes first: a client killed before it would stall it, while
# clients whose server has gone end at once.
trap 'kill "$jackd_pid" 2>/dev/null; stop_all' EXIT

bars=2
# jack_midiseq's key: note 36 at velocity 64, on at the start of a 5 s loop
# and held 4.9 s, longer than the two bars at 120 BPM compared.
"$check" held 120 1 "$work/key.mid" "$work/key.lua" 64 || fail "no key file"
sound="--program $program --set arp_on=1 --set arp_sync=0 --set arp_bpm=120"
# shellcheck disable=SC2086
"$render" --midi "$work/key.mid" --rate 48000 --block 256 --seconds 4 --quiet --arp-midi "$work/expected.mid" \
  $sound || fail "morvek-render --arp-midi failed"

# state_dir NAME MIDI_OUT: a jalv state folder holding the sound with MIDI OUT so.
state_dir() {
  # shellcheck disable=SC2086
  state=$("$check" store "$1" $sound --set midi_out="$2") || fail "the sound was not stored"
  lv2_state_folder "$work/$1" "$uri" "$state"
}

# jalv_with NAME: jalv with the state NAME, its MIDI port recorded into $work/NAME.dump.
jalv_with() {
  mkfifo "$work/$1.commands"
  timeout 60 jalv -n "jalv-$1" -l "$work/$1" "$uri" <"$work/$1.commands" >"$work/$1.log" 2>&1 &
  started $!
  # Its console, held open without a command.
  sleep 60 >"$work/$1.commands" &
  started $!
  wait_for 40 jack_lsp "jalv-$1:out" || { cat "$work/$1.log"; jack_lsp; fail "jalv has no MIDI out port"; }
  stdbuf -oL jack_midi_dump -a "dump-$1" >"$work/$1.dump" 2>/dev/null &
  started $!
  wait_for 40 jack_connect "jalv-$1:out" "dump-$1:input" || { jack_lsp; fail "cannot connect jalv's MIDI out"; }
}

# Both instances play at once, and every client stays until the end: a client
# leaving a synchronous server mid-run stalls it.
state_dir on 1
state_dir off 0
jalv_with on
jalv_with off
jack_midiseq key 240000 0 36 235000 >/dev/null 2>&1 &
started $!
wait_for 20 jack_connect key:out jalv-on:in || fail "cannot connect the key"
wait_for 20 jack_connect key:out jalv-off:in || fail "cannot connect the key"
# The loop's next start after the connection sends the key: at most 5 s,
# then the two bars and some room.
sleep 10

grep -q "^ *[0-9]*: 90" "$work/on.dump" || { cat "$work/on.dump"; fail "the MIDI port sent no note"; }
"$check" midi-out "$work/on.dump" "$work/expected.mid" $bars || {
  cat "$work/on.dump"
  fail "the MIDI port does not send the export's notes"
}
echo "ok: jalv's MIDI port sends the notes of --arp-midi to the sample"
[ ! -s "$work/off.dump" ] || { head "$work/off.dump"; fail "MIDI OUT off, the port sent MIDI"; }
echo "ok: with MIDI OUT off the port sends nothing"
