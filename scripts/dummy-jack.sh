# Shell functions for a private JACK server on the dummy backend (no sound
# card), sourced by scripts/bench-editor and scripts/screenshot.
#
# start_jack NAME    starts `jackd -d dummy` at 48 kHz, 256 frames, under the
#                    server name NAME (exported as JACK_DEFAULT_SERVER) with a
#                    throw-away HOME, and waits until it answers.
# stop_jack          ends it, by its PID, and removes that HOME.

jack_pid=""
jack_home=""

start_jack() {
  jack_home=$(mktemp -d)
  export JACK_DEFAULT_SERVER="$1"
  HOME="$jack_home" jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 \
    >"$jack_home/log" 2>&1 &
  jack_pid=$!
  for _ in $(seq 1 40); do
    HOME="$jack_home" jack_lsp >/dev/null 2>&1 && return 0
    sleep 0.25
  done
  echo "the JACK dummy server did not start"
  cat "$jack_home/log"
  return 1
}

stop_jack() {
  [ -n "$jack_pid" ] || return 0
  kill "$jack_pid" 2>/dev/null || true
  wait "$jack_pid" 2>/dev/null || true
  rm -rf "$jack_home"
  jack_pid=""
}
