# Shared by the host tests (sourced): a private home folder, a JACK server of
# the test's own, and every process a test starts, stopped by its id on exit.

work=$(mktemp -d)
export HOME="$work/home"
mkdir -p "$HOME"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
# A JACK client never starts a server of its own: only start_jack does.
export JACK_NO_START_SERVER=1
pids=""

started() { pids="$1 $pids"; }

# running PID: the process lives and has not just ended (an ended child
# stays a zombie until it is waited for).
running() {
  state=$(sed -n 's/^State:[[:space:]]*\(.\).*/\1/p' "/proc/$1/status" 2>/dev/null)
  [ -n "$state" ] && [ "$state" != Z ]
}

# A process that does not end on TERM within ten seconds (a JACK server can
# hang on its way out while a client closes) is killed, so a finished test
# never waits for ever on its clean-up. Its children go first: a `timeout`
# killed before the program it runs would leave that program behind.
stop_all() {
  for p in $pids; do kill "$p" 2>/dev/null || true; done
  for p in $pids; do
    tries=40
    while running "$p" && [ "$tries" -gt 0 ]; do
      sleep 0.25
      tries=$((tries - 1))
    done
    if running "$p"; then
      for child in $(cat /proc/"$p"/task/*/children 2>/dev/null); do kill -KILL "$child" 2>/dev/null || true; done
      kill -KILL "$p" 2>/dev/null || true
    fi
    wait "$p" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap stop_all EXIT
trap 'exit 1' INT TERM

fail() {
  echo "FAILED: $*"
  exit 1
}

# Waits up to $1 quarter seconds for the command after it to succeed.
wait_for() {
  tries=$1
  shift
  while [ "$tries" -gt 0 ]; do
    "$@" >/dev/null 2>&1 && return 0
    tries=$((tries - 1))
    sleep 0.25
  done
  return 1
}

# A JACK server on the dummy driver, named for this test alone: tests running
# side by side never share one, and the name stays the same from run to run and
# from one build tree to the next, so JACK takes back the entry a server left in
# its registry (it takes back only entries of the same name, and holds eight).
# Two build trees' suites therefore cannot run their host tests at one time.
start_jack() {
  export JACK_DEFAULT_SERVER="morvek-test-$(basename "$0" .sh)"
  jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
  started $!
  wait_for 40 jack_lsp || { cat "$work/jackd.log"; jack_lsp; fail "jackd did not start"; }
}

# start_sync_jack NAME: a JACK server NAME on the dummy driver in synchronous
# mode: it waits for every client each cycle, so a busy machine delays the
# cycles instead of losing one. Sets jackd_pid.
start_sync_jack() {
  export JACK_DEFAULT_SERVER="$1"
  jackd --no-realtime --sync --timeout 5000 -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
  jackd_pid=$!
  started $jackd_pid
  wait_for 40 jack_lsp || { cat "$work/jackd.log"; fail "jackd did not start"; }
}

# start_display: a virtual X display of this test's own, as DISPLAY.
start_display() {
  display=":$((100 + $$ % 800))"
  Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  started $!
  export DISPLAY="$display"
  wait_for 40 xdotool getdisplaygeometry || fail "Xvfb did not start"
}

# lv2_state_folder FOLDER URI STATE: a state folder as jalv saves one,
# holding STATE as the plug-in URI's state string.
lv2_state_folder() {
  mkdir -p "$1"
  cat >"$1/manifest.ttl" <<TTL
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
<state.ttl> a pset:Preset ; lv2:appliesTo <$2> ; rdfs:seeAlso <state.ttl> .
TTL
  cat >"$1/state.ttl" <<TTL
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .
<> a pset:Preset ; lv2:appliesTo <$2> ; state:state [ <$2:StateString> "$3" ] .
TTL
}

# show_app [SECONDS]: $app on the display, ended after SECONDS (60) at the
# latest; sets pid and panel_x, panel_y (panel-window.sh gives the panel's size).
show_app() {
  timeout "${1:-60}" "$app" >"$work/app.log" 2>&1 &
  pid=$!
  started $pid
  wid=""
  for _ in $(seq 1 80); do
    wid=$(xdotool search --pid "$pid" --onlyvisible --name "morvek one" 2>/dev/null | head -n 1) || true
    [ -n "$wid" ] && break
    sleep 0.25
  done
  [ -n "$wid" ] || { cat "$work/app.log"; fail "no window appeared"; }
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  border=$(((WIDTH - panel_w) / 2))
  panel_x=$((X + border))
  panel_y=$((Y + HEIGHT - border - panel_h))
  sleep 1
}
