#!/bin/sh
# The LV2 plug-in in jalv on a JACK server with the dummy driver: it lists the
# factory presets, changes preset, plays MIDI notes for ten seconds into a
# finite, audible output with no error; and jalv's generic controls learn the
# values it plays (its patch:Get is answered), not the bundle's defaults.
set -eu
lv2_dir=$1 check=$2 uri=$3
. "$(dirname "$0")/common.sh"
export LV2_PATH="$lv2_dir:/usr/lib/lv2"
start_jack

# The console host, fed commands through a pipe held open.
mkfifo "$work/commands"
timeout 60 stdbuf -oL jalv -n morvek-jalv -x "$uri" <"$work/commands" >"$work/jalv.log" 2>&1 &
started $!
exec 3>"$work/commands"
wait_for 40 jack_lsp morvek-jalv:in || { cat "$work/jalv.log"; fail "jalv did not start"; }

echo presets >&3
sleep 2
presets=$(grep -c "$uri:preset[0-9]* (" "$work/jalv.log" || true)
[ "$presets" -eq 100 ] || fail "jalv lists $presets presets, not the 100 factory presets"
grep -q "(USER [0-9]*)" "$work/jalv.log" && fail "jalv lists user slots as presets"
echo "ok: jalv lists the 100 factory presets"

preset=$(grep -o "$uri:preset[0-9]* (FILTER BASS)" "$work/jalv.log" | cut -d' ' -f1)
[ -n "$preset" ] || fail "no FILTER BASS preset"
echo "preset $preset" >&3

# A note twice a second for ten seconds, recorded from the output ports.
jack_midiseq notes 24000 0 45 12000 >/dev/null 2>&1 &
started $!
wait_for 20 jack_connect notes:out morvek-jalv:in || fail "cannot connect MIDI"
jack_rec -f "$work/jalv.wav" -b 32 -d 10 morvek-jalv:audio_out_1 morvek-jalv:audio_out_2 >/dev/null 2>&1 ||
  fail "cannot record jalv's output"
"$check" level "$work/jalv.wav" 0.01 || fail "jalv's output is silent, clipped or not finite"
if grep -i "error\|assert" "$work/jalv.log"; then fail "jalv reported an error"; fi
echo "ok: ten seconds of notes in jalv, finite and audible"
exec 3>&-

# The generic GTK controls under a private X server, with jalv's dump of what
# passes between plug-in and UI. A new instance plays program 0 (ACID LEAD),
# whose arpeggiator is on and cutoff is 450; the bundle's defaults are off and
# 2200.
display=":$((100 + $$ % 800))"
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
started $!
wait_for 40 env DISPLAY="$display" xdotool getdisplaygeometry || fail "Xvfb did not start"
DISPLAY="$display" timeout 30 stdbuf -oL jalv.gtk3 -d -g --jack-name morvek-gtk "$uri" >"$work/gtk.log" 2>&1 &
started $!
wait_for 60 grep -q "patch:Get" "$work/gtk.log" || { tail -20 "$work/gtk.log"; fail "the generic UI sent no patch:Get"; }
sleep 2
# The plug-in's patch:Set messages after the UI's patch:Get, as "property value" lines.
answers=$(sed -n '/a patch:Get/,$p' "$work/gtk.log" |
  awk '/patch:property/ { sub(/.*:/, "", $2); sub(/>.*/, "", $2); p = $2 }
       /patch:value/ && p != "" { v = $2; gsub(/"/, "", v); sub(/\^.*/, "", v); print p, v; p = "" }')
echo "$answers" | grep -q "^arp_on 1" || fail "no answer that the arpeggiator is on"
echo "$answers" | awk '$1 == "cutoff" && $2 > 449 && $2 < 451 { found = 1 } END { exit !found }' ||
  fail "no answer with the playing cutoff"
echo "ok: the generic UI's patch:Get is answered with the playing values"
