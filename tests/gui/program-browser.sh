#!/bin/sh
# The program browser in a real window of the standalone on a private virtual
# X display: a click on the display's program line opens it over the
# sections, a typed query leaves one program in the list, Enter loads it (the
# name field and the display change), and Escape closes it. A second query,
# opened with Ctrl+F this time, loads the first program again, and the name
# field then shows exactly what it showed at the start. Last, B of the A | B
# switch is clicked and lights. Screenshots go to
# $PANEL_SHOTS when that names a folder.
set -eu
app="$1"
if [ -z "${PANEL_DISPLAY_READY:-}" ]; then
  PANEL_DISPLAY_READY=1 exec xvfb-run -a -s "-screen 0 1600x1000x24" sh "$0" "$@"
fi
. "$(dirname "$0")/panel-window.sh"
. "$(dirname "$0")/screen-checks.sh"

shots=$(mktemp -d)
trap 'stop_panel; rm -rf "$shots"' EXIT

# How many amber pixels (the list's name colour) a panel area holds.
amber_in() {
  pixels "$1" "$2" "$3" "$4" "$5" | awk '$1 > 200 && $2 > 110 && $2 < 190 && $3 < 110 { n++ } END { print n + 0 }'
}

start_panel "$app"
sleep 1
xdotool mousemove 10 10
shoot "$shots/start.png"

# The display's program line, "FACTORY 001/100  [ACID]", at (584, 56).
click 640 63
xdotool mousemove 10 10
sleep 0.3
shoot "$shots/open.png"
check "browser opened over the sections" \
  '[ "$(changed "$shots/start.png" "$shots/open.png" 12 148 1176 400)" -gt 100000 ]'
check "header left as it was" '[ "$(changed "$shots/start.png" "$shots/open.png" 28 24 268 107)" -eq 0 ]'

# The list starts at (24, 206) in rows of 22; the name column from x 108.
xdotool type --delay 60 "sub TUBE"
sleep 0.5
shoot "$shots/query.png"
check "one program found: the first row has a name" '[ "$(amber_in "$shots/query.png" 108 206 300 22)" -gt 20 ]'
check "one program found: the second row is empty" '[ "$(amber_in "$shots/query.png" 108 228 300 22)" -eq 0 ]'
check "the count of matches follows the query" \
  '[ "$(changed "$shots/open.png" "$shots/query.png" 1026 152 110 12)" -gt 10 ]'

xdotool key Return
sleep 0.5
shoot "$shots/loaded.png"
check "Enter loaded it: a new name" '[ "$(changed "$shots/start.png" "$shots/loaded.png" 580 24 222 26)" -gt 40 ]'
check "Enter loaded it: the display's program line" \
  '[ "$(changed "$shots/start.png" "$shots/loaded.png" 584 56 200 14)" -gt 10 ]'

xdotool key Escape
sleep 0.5
shoot "$shots/closed.png"
# The section titles never change with the program.
check "Escape closed it" '[ "$(changed "$shots/start.png" "$shots/closed.png" 12 148 1176 16)" -eq 0 ]'

# Ctrl+F opens it again with the filter kept; a new query finds ACID LEAD.
xdotool key ctrl+f
sleep 0.3
xdotool key ctrl+a BackSpace
xdotool type --delay 60 "lead acid"
sleep 0.3
xdotool key Return
sleep 0.5
shoot "$shots/back.png"
check "ACID LEAD loaded again: the name as at the start" \
  '[ "$(changed "$shots/start.png" "$shots/back.png" 580 24 222 26)" -eq 0 ]'

# A | B beside the name: B (826, 27, 20 x 20) lights when clicked.
click 836 37
xdotool mousemove 10 10
sleep 0.3
shoot "$shots/slot-b.png"
check "B lit" '[ "$(changed "$shots/back.png" "$shots/slot-b.png" 828 29 16 16)" -gt 50 ]'
check "A no longer lit" '[ "$(changed "$shots/back.png" "$shots/slot-b.png" 808 29 16 16)" -gt 50 ]'

[ -z "${PANEL_SHOTS:-}" ] || cp "$shots"/*.png "$PANEL_SHOTS"/
[ "$failures" -eq 0 ] || exit 1
echo "the browser finds, loads and closes"
