#!/bin/sh
# The bundle is found by lilv under its URI and describes an instrument with
# MIDI in and a stereo output.
set -eu
dir="$1"
uri="$2"
# The LV2 core bundles (lv2-dev) tell lilv what the plug-in classes are.
export LV2_PATH="$dir:/usr/lib/lv2"
lv2ls | grep -Fx "$uri" || { echo "lv2ls does not list $uri"; exit 1; }
info=$(lv2info "$uri")
echo "$info" | grep -q "Class: *Instrument Plugin" || { echo "not an instrument"; exit 1; }
echo "$info" | grep -q "Name: *morvek one" || { echo "wrong name"; exit 1; }
outputs=$(echo "$info" | grep -c "http://lv2plug.in/ns/lv2core#AudioPort" || true)
[ "$outputs" -eq 2 ] || { echo "expected 2 audio ports, found $outputs"; exit 1; }
echo "$info" | grep -q "http://lv2plug.in/ns/ext/atom#AtomPort" || { echo "no MIDI input port"; exit 1; }
echo "lv2: $uri listed"
