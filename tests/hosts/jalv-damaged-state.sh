#!/bin/sh
# Damaged states loaded into the LV2 plug-in in jalv: jalv keeps running and
# the plug-in plays on, restoring nothing from a state string that does not
# decode, while a sound state is still restored.
set -eu
lv2_dir=$1 check=$2 uri=$3
. "$(dirname "$0")/common.sh"
export LV2_PATH="$lv2_dir:/usr/lib/lv2"
start_jack

# Runs jalv on the state in folder $1 and records two seconds of a held note.
play_state() {
  name="morvek-jalv-$1"
  mkfifo "$work/$1.commands"
  timeout 60 stdbuf -oL jalv -n "$name" -x -l "$work/$1" "$uri" <"$work/$1.commands" >"$work/$1.log" 2>&1 &
  jalv_pid=$!
  started $jalv_pid
  exec 3>"$work/$1.commands"
  wait_for 40 jack_lsp "$name:in" || { cat "$work/$1.log"; fail "jalv did not start with the $1 state"; }
  jack_midiseq "notes-$1" 96000 0 45 90000 >/dev/null 2>&1 &
  started $!
  wait_for 20 jack_connect "notes-$1:out" "$name:in" || fail "cannot connect MIDI"
  jack_rec -f "$work/$1.wav" -b 32 -d 2 "$name:audio_out_1" "$name:audio_out_2" >/dev/null 2>&1 ||
    fail "cannot record jalv's output with the $1 state"
  kill -0 "$jalv_pid" || { cat "$work/$1.log"; fail "jalv stopped with the $1 state"; }
  exec 3>&-
  kill "$jalv_pid" 2>/dev/null || true
  wait "$jalv_pid" 2>/dev/null || true
}

# A sound state of the same form is restored, so the check refuses only what
# does not decode: this one (program 0 at master volume 0) plays silence.
silent="144.VMjLgbH....O+fWarAhckI2bo8la8HRLt.iHfTlai8FYo41Y8HRUTYTK3HxO9nfB7.UPRETSEQUQRMEHvIWYyUFcI4FYkgWOh.iHfLGcgQWYVUlbyk1at0iHwHhO7.UPRETSfjFY8HRagMGckI2W18Fah.hcgwVck0iHv3BLh7hO77BTAIUPMUDUEI0T9n.."
lv2_state_folder "$work/sound" "$uri" "$silent"
play_state sound
if "$check" level "$work/sound.wav" 0.01 >/dev/null 2>&1; then fail "jalv did not restore a sound state"; fi
echo "ok: jalv restores a sound state (master volume 0: silence)"

# "-1." made the framework's decoder ask for 2^64 bytes; the others claim more
# bytes than they carry, or carry characters no encoding writes.
n=0
for damaged in "-1.AAAA" "99999999999.AAAA" "400.AAAA" "12.AAAA~~~~AAAAAAAA" ".AAAA" "nodot"; do
  n=$((n + 1))
  lv2_state_folder "$work/damaged$n" "$uri" "$damaged"
  play_state "damaged$n"
  "$check" level "$work/damaged$n.wav" 0.01 || fail "no sound after the damaged state \"$damaged\""
  if grep -i "terminate\|bad_alloc\|abort" "$work/damaged$n.log"; then fail "jalv crashed on \"$damaged\""; fi
  echo "ok: jalv plays on after the damaged state \"$damaged\""
done
