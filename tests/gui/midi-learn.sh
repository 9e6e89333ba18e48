#!/bin/sh
# MIDI learn end to end in a real window: the LV2 plug-in runs in jalv on a
# private JACK server (dummy driver) and a private virtual X display. The
# cutoff knob is right-clicked, "Learn MIDI CC" chosen from its menu, and
# control changes sent to the plug-in's MIDI input by a small JACK client:
# the waiting ring shows, then goes, and the knob follows the controller.
#
#   midi-learn.sh JALV BUNDLE URI SENDER
#
# With MIDI_LEARN_SHOTS set to a folder, the screenshots are copied there.
set -eu
jalv="$1"
bundle="$2"
uri="$3"
send="$4"
if [ -z "${PANEL_DISPLAY_READY:-}" ]; then
  PANEL_DISPLAY_READY=1 exec xvfb-run -a -s "-screen 0 1600x1000x24" sh ${MIDI_LEARN_TRACE:+-x} "$0" "$@"
fi
. "$(dirname "$0")/panel-window.sh"
. "$(dirname "$0")/screen-checks.sh"

home=$(mktemp -d)
shots="$home/shots"
mkdir "$shots"
# One fixed name: JACK's registry holds eight servers and takes back a dead
# server's entry only for a new server of the same name.
server="morvek-test-midi-learn"
client="morvek-learn"
jack_pid=""
pid=""
finish() {
  [ -z "${MIDI_LEARN_SHOTS:-}" ] || cp "$shots"/*.png "$MIDI_LEARN_SHOTS"/ 2>/dev/null || true
  [ -z "$pid" ] || { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
  [ -z "$jack_pid" ] || { kill "$jack_pid" 2>/dev/null || true; wait "$jack_pid" 2>/dev/null || true; }
  rm -rf "$home"
}
trap finish EXIT
export HOME="$home" JACK_DEFAULT_SERVER="$server" JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
export LV2_PATH="$(dirname "$bundle")"

fail() {
  echo "FAILED: $1"
  for log in "$home"/*.log; do echo "--- $log"; cat "$log"; done
  exit 1
}

jackd --no-realtime -n "$server" -d dummy -r 48000 -p 256 >"$home/jackd.log" 2>&1 &
jack_pid=$!
for _ in $(seq 1 40); do
  jack_lsp >/dev/null 2>&1 && break
  sleep 0.25
done
jack_lsp >/dev/null 2>&1 || fail "JACK server did not start"

"$jalv" --jack-name "$client" -x "$uri" >"$home/jalv.log" 2>&1 &
pid=$!
# The panel is the plug-in's own window, at its design size.
panel_x=""
for _ in $(seq 1 80); do
  for w in $(xdotool search --pid "$pid" --onlyvisible "" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    if [ "$WIDTH" -eq "$panel_w" ] && [ "$HEIGHT" -eq "$panel_h" ]; then
      panel_x=$X
      panel_y=$Y
    fi
  done
  [ -n "$panel_x" ] && jack_lsp 2>/dev/null | grep -qx "$client:in" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.25
done
[ -n "$panel_x" ] || fail "no panel window appeared"
jack_lsp 2>/dev/null | grep -qx "$client:in" || { jack_lsp; fail "no MIDI input port $client:in"; }

# Right-clicks the cutoff knob at its centre, waits for the menu window,
# takes screenshot $1 and sets X, Y, WIDTH and HEIGHT to the menu's.
open_menu() {
  before=$(xdotool search --pid "$pid" --onlyvisible "" 2>/dev/null | sort)
  xdotool mousemove $((panel_x + 585)) $((panel_y + 205))
  sleep 0.2
  xdotool click 3
  menu=""
  for _ in $(seq 1 20); do
    sleep 0.2
    for w in $(xdotool search --pid "$pid" --onlyvisible "" 2>/dev/null); do
      echo "$before" | grep -qx "$w" || menu=$w
    done
    [ -n "$menu" ] && break
  done
  [ -n "$menu" ] || fail "no menu opened"
  sleep 0.3
  shoot "$1"
  eval "$(xdotool getwindowgeometry --shell "$menu")"
}

# Chooses row $1 of $2 of the open menu.
choose() {
  xdotool mousemove $((X + 40)) $((Y + HEIGHT * (2 * $1 - 1) / (2 * $2)))
  sleep 0.3
  xdotool click 1
  xdotool mousemove 10 10
  sleep 0.6
}

sleep 1
xdotool mousemove 10 10
sleep 0.3
shoot "$shots/start.png"

# The cutoff knob (556, 176, 58 x 58), right-clicked at its centre: its menu
# opens at the mouse, a header and "Learn MIDI CC" above "Forget all MIDI
# mappings".
open_menu "$shots/menu.png"
# The menu covers the knob's lower right; its upper left holds the pointer.
check "the press did not move the knob" '[ "$(changed "$shots/start.png" "$shots/menu.png" 558 178 26 26)" -eq 0 ]'

# "Learn MIDI CC", the second of three rows.
choose 2 3
shoot "$shots/waiting.png"
# The ring lies just outside the knob's square: above it, and to its left.
check "a ring shows around the knob" '[ "$(changed "$shots/start.png" "$shots/waiting.png" 550 168 66 7)" -gt 20 ]'
check "the ring goes round the knob" '[ "$(changed "$shots/start.png" "$shots/waiting.png" 549 190 6 30)" -gt 5 ]'
check "value arc short of the end" '[ "$(amber_around "$shots/start.png" 601 221)" -eq 0 ]'

# A hardware knob turned fully up on channel 5.
"$send" "$client:in" 5 74 127 || fail "could not send to $client:in"
sleep 0.8
shoot "$shots/learned.png"
check "the ring is gone" '[ "$(changed "$shots/start.png" "$shots/learned.png" 550 168 66 7)" -eq 0 ]'
check "the knob followed to the end of its sweep" '[ "$(amber_around "$shots/learned.png" 601 221)" -gt 1 ]'

# Turned down on another channel: the knob follows again.
"$send" "$client:in" 12 74 100 60 0 || fail "could not send to $client:in"
sleep 0.8
shoot "$shots/down.png"
check "the knob left the end of its sweep" '[ "$(amber_around "$shots/down.png" 601 221)" -eq 0 ]'
check "the knob turned down" '[ "$(changed "$shots/learned.png" "$shots/down.png" 556 176 58 58)" -gt 40 ]'

# Mapped, the menu grows a row, "Forget MIDI CC (CC 74 ch any)", the third
# of four; once it is chosen the controller no longer moves the knob.
open_menu "$shots/menu-mapped.png"
check "the menu has four rows" '[ "$HEIGHT" -gt 70 ]'
choose 3 4
"$send" "$client:in" 3 74 127 || fail "could not send to $client:in"
sleep 0.8
shoot "$shots/forgotten.png"
check "a forgotten controller moves nothing" '[ "$(changed "$shots/down.png" "$shots/forgotten.png" 556 176 58 58)" -eq 0 ]'

[ "$failures" -eq 0 ] || fail "$failures checks"
echo "MIDI learn works in the window"
