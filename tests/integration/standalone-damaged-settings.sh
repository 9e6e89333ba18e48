#!/bin/sh
# The standalone started over a damaged settings file: the file is moved
# aside as "morvek one.settings.bak" with its bytes as they were, the panel
# says so in a message box, and a quit writes fresh settings. A second start
# over those settings keeps no further copy.
set -eu
app="$1"
if [ -z "${SETTINGS_DISPLAY_READY:-}" ]; then
  SETTINGS_DISPLAY_READY=1 exec xvfb-run -a -s "-screen 0 1600x1000x24" sh "$0" "$@"
fi
home=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$home"' EXIT
settings="$home/.config/morvek one.settings"
mkdir -p "$home/.config"
printf '<?xml version="1.0"?>\n<PROPERTIES><VALUE name="audioSetup" val=' >"$settings"
cp "$settings" "$home/damaged"

fail() { echo "FAIL: $1"; cat "$home/log"; exit 1; }

# Waits (at most 20 s) for a visible window of the app named $1.
window_named() {
  for _ in $(seq 1 80); do
    xdotool search --pid "$pid" --onlyvisible --name "$1" >/dev/null 2>&1 && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.25
  done
  return 1
}

# Ends the app as a desktop would (SIGTERM), so it saves its settings.
quit_app() {
  kill -TERM "$pid"
  wait "$pid" || true
  pid=""
}

HOME="$home" "$app" >"$home/log" 2>&1 &
pid=$!
window_named "morvek one" || fail "no window appeared"
window_named "Your files" || fail "no message about the settings file"
quit_app
cmp "$home/damaged" "$settings.bak" || fail "the copy does not hold the damaged bytes"
grep -q "<PROPERTIES>" "$settings" || fail "no fresh settings written at quit"

HOME="$home" "$app" >"$home/log" 2>&1 &
pid=$!
window_named "morvek one" || fail "no window appeared at the second start"
quit_app
copies=$(ls "$home/.config" | grep -c '\.bak$') || true
[ "$copies" -eq 1 ] || fail "settings that read were kept again ($copies copies)"
echo "damaged settings kept as $settings.bak and told; fresh settings read back"
