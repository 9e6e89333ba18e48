# Shell functions for driving the standalone's front panel on an X display;
# sourced by tests/gui/panel-clicks.sh and scripts/screenshot.
#
# start_panel APP    starts APP with a throw-away HOME (so no real settings or
#                    user bank are touched) and sets pid, home, wid and
#                    panel_x, panel_y: where the panel's (0, 0) lies on screen.
# stop_panel         ends it and removes the HOME.
# shoot FILE         a screenshot of the whole screen.
# click X Y          a left click at panel coordinates.
# drag X Y DY        press at panel coordinates, move DY pixels down, release.

panel_w=1200
panel_h=730

start_panel() {
  home=$(mktemp -d)
  HOME="$home" "$1" >"$home/log" 2>&1 &
  pid=$!
  wid=""
  for _ in $(seq 1 80); do
    wid=$(xdotool search --pid "$pid" --onlyvisible --name "morvek one" 2>/dev/null | head -n 1) || true
    [ -n "$wid" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.25
  done
  if [ -z "$wid" ]; then
    echo "no window appeared"
    cat "$home/log"
    return 1
  fi
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  # The window frames the panel with an equal border on three sides and the
  # title bar above; at design size the panel fills the rest.
  border=$(((WIDTH - panel_w) / 2))
  panel_x=$((X + border))
  panel_y=$((Y + HEIGHT - border - panel_h))
  if [ "$WIDTH" -ne $((panel_w + 2 * border)) ] || [ "$HEIGHT" -lt $((panel_h + 2 * border)) ]; then
    echo "window is ${WIDTH}x${HEIGHT}, too small for the panel at design size"
    return 1
  fi
}

stop_panel() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$home"
}

shoot() {
  import -window root "$1"
}

click() {
  xdotool mousemove $((panel_x + $1)) $((panel_y + $2))
  sleep 0.2
  xdotool click 1
  sleep 0.4
}

drag() {
  xdotool mousemove $((panel_x + $1)) $((panel_y + $2))
  sleep 0.2
  xdotool mousedown 1
  step=0
  while [ "$step" -lt 10 ]; do
    step=$((step + 1))
    xdotool mousemove $((panel_x + $1)) $((panel_y + $2 + $3 * step / 10))
    sleep 0.03
  done
  xdotool mouseup 1
  sleep 0.4
}
