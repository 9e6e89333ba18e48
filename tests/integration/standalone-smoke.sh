#!/bin/sh
# The standalone opens its window on the display and is still running a few
# seconds later; then it is ended.
set -eu
app="$1"
[ -n "${DISPLAY:-}" ] || { echo "needs an X display (run under xvfb-run)"; exit 1; }
home=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$home"' EXIT
HOME="$home" "$app" >"$home/log" 2>&1 &
pid=$!
found=""
for _ in $(seq 1 40); do
  if xdotool search --pid "$pid" --onlyvisible --name "morvek one" >/dev/null 2>&1; then
    found=yes
    break
  fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.25
done
[ -n "$found" ] || { echo "no window appeared"; cat "$home/log"; exit 1; }
sleep 3
kill -0 "$pid" 2>/dev/null || { echo "standalone exited"; cat "$home/log"; exit 1; }
echo "standalone window open and running"
