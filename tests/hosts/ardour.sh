#!/bin/sh
# morvek one in Ardour 7, headless (ardour7-lua) on its Dummy backend, as LV2
# or VST3: Ardour lists it; a four-bar line exported from a MIDI track matches
# morvek-render of the same notes (a program without arpeggiator nulls, and
# program 0's host-synced arpeggio plays its steps where the render plays them,
# at 100 and at 140 BPM); a parameter set through Ardour's controls changes the
# sound; a session saved with a chosen preset and edited values reopens as it
# was saved. With "chain" (and the LV2 URI) after those arguments: a chain of
# patterns under host sync, exported from a later bar, against the render
# played from that bar.
set -eu
format=$1 lv2_bundle=$2 vst3_bundle=$3 render=$4 check=$5 case=${6:-lines} uri=${7:-}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"

config="$HOME/.config/ardour7"
mkdir -p "$config/export" "$config/scripts" "$HOME/.lv2" "$HOME/.vst3"
# The Dummy backend is hidden unless the configuration says otherwise.
cat >"$config/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour><Config><Option name="hide-dummy-backend" value="0"/></Config></Ardour>
XML
cp "$here/ardour-export.format" "$here/ardour-export.preset" "$config/export/"
ln -s "$lv2_bundle" "$HOME/.lv2/"
ln -s "$vst3_bundle" "$HOME/.vst3/"
if [ "$format" = VST3 ]; then
  # Headless Ardour takes VST3 plug-ins from its scan cache only.
  LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/$(basename "$vst3_bundle")" >"$work/scan.log" 2>&1 ||
    { cat "$work/scan.log"; fail "the VST3 scanner failed"; }
fi

# Ardour 7.3 headless now and then corrupts its heap around an export (in
# freeing the export's port channels; it does so with its own synthesizer as
# well) and glibc aborts it. A run that ends on a signal is tried again, up to
# three times; once the run has done what it was asked, such an end while
# closing is only noted.

# ardour NAME [VAR=VALUE...]: one run of the session script, logged to $work/NAME.log.
ardour() {
  name=$1
  shift
  for attempt in 1 2 3; do
    env MORVEK_FORMAT="$format" MORVEK_DIR="$work/$name" "$@" \
      timeout 120 ardour7-lua "$here/ardour-session.lua" >"$work/$name.log" 2>&1 &
    run=$!
    started $run
    status=0
    wait "$run" || status=$?
    [ "$status" -eq 0 ] && return 0
    # 124 is timeout's own exit; above 128, a signal ended Ardour.
    [ "$status" -gt 128 ] || break
    if grep -q "^done$" "$work/$name.log"; then
      echo "note: Ardour aborted while closing after $name: $(tail -n 1 "$work/$name.log")"
      return 0
    fi
    echo "note: Ardour aborted during $name (attempt $attempt): $(tail -n 1 "$work/$name.log")"
    rm -rf "$work/$name"
  done
  cat "$work/$name.log"
  fail "Ardour: $name"
}

# phrase BPM: the test's notes at BPM, for Ardour's script folder and for morvek-render.
phrase() {
  "$check" phrase "$1" "$work/phrase-$1.mid" "$config/scripts/morvek_test_phrase.lua"
}

# render NAME BPM RENDER-ARGS...: morvek-render of the phrase at BPM into $work/NAME-render.wav.
render() {
  name=$1 bpm=$2
  shift 2
  "$render" --midi "$work/phrase-$bpm.mid" --play --bpm "$bpm" --rate 48000 --block 512 --float --quiet \
    --seconds "$(awk "BEGIN { print 16 * 60 / $bpm + 1 }")" --out "$work/$name-render.wav" "$@"
}

exported() { ls "$work"/*/"export-$1/"*.wav | head -n 1; }

# compare NAME HOST-WAV BOUNDS...: the host's export against NAME's render.
compare() {
  name=$1 wav=$2
  shift 2
  result=$("$check" compare "$wav" "$work/$name-render.wav" "$@") || {
    echo "$result"
    fail "$format $name"
  }
  echo "ok: $format $name: $result"
}

# Patterns A (16 steps, quarter notes) and B (12 steps, a busy line) chained
# A A B, on the host's clock: 44 sixteenths a round, so bar 3 (sixteenth 32)
# is the start of B. Ardour exporting from bar 3 plays what morvek-render
# plays from bar 3, and not the chain from its first entry. Ardour is given
# the sound as a user program for VST3 and as a preset of the state for LV2.
if [ "$case" = chain ]; then
  a="3:0;0:0;0:0;0:0;3:12;0:0;0:0;0:0;3:0;0:0;0:0;0:0;3:7;0:0;0:0;0:0"
  b="1:0;1:0;0:0;1:12;1:0;0:0;1:0;1:3;0:0;1:0;1:10;0:0"
  set -- --preset "FILTER BASS" --set arp_on=1 --set arp_sync=1 --set arp_pattern=1 --set arp_rate=3 \
    --pattern-slot "A=$a" --pattern-slot "B=$b" --chain AAB --set ptn_chain=1
  state=$("$check" store "CHAIN AAB" "$@") || fail "the chained sound was not stored"
  preset="$HOME/.lv2/morvek-chain.lv2"
  mkdir -p "$preset"
  cat >"$preset/manifest.ttl" <<TTL
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
<chain.ttl> a pset:Preset ; lv2:appliesTo <$uri> ; rdfs:label "CHAIN AAB" ; rdfs:seeAlso <chain.ttl> .
TTL
  cat >"$preset/chain.ttl" <<TTL
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .
<> a pset:Preset ; lv2:appliesTo <$uri> ; rdfs:label "CHAIN AAB" ; state:state [ <$uri:StateString> "$state" ] .
TTL
  "$check" held 120 3 "$work/held.mid" "$config/scripts/morvek_test_phrase.lua"
  ardour chain MORVEK_ACTION=create MORVEK_BPM=120 MORVEK_PRESET="CHAIN AAB" MORVEK_EXPORT=chain MORVEK_FROM_BAR=3
  for bar in 3 1; do
    "$render" --midi "$work/held.mid" --bpm 120 --play-from $bar --rate 48000 --block 512 --float --quiet \
      --seconds 9 --out "$work/chain$bar-render.wav" "$@"
  done
  compare chain3 "$(exported chain)" --correlation-above 0.95
  result=$("$check" compare "$(exported chain)" "$work/chain1-render.wav") || true
  echo "$result" | awk '{ split($4, r, "="); exit !(r[2] < 0.9) }' || fail "the chain from bar 3 plays as from bar 1: $result"
  echo "ok: $format the chain starts where the song is ($result against the chain from its first entry)"
  exit 0
fi

# A program without arpeggiator: the export nulls against the render.
phrase 120
ardour null MORVEK_ACTION=create MORVEK_BPM=120 MORVEK_PRESET="FILTER BASS" MORVEK_EXPORT=null
grep -q "^listed: morvek one" "$work/null.log" || fail "Ardour does not list morvek one"
render null 120 --preset "FILTER BASS"
compare null "$(exported null)" --null-below -60

# Program 0's arpeggiator locked to Ardour's tempo and bars, at two tempos.
for bpm in 100 140; do
  phrase $bpm
  ardour arp$bpm MORVEK_ACTION=create MORVEK_BPM=$bpm MORVEK_PRESET="ACID LEAD" MORVEK_EXPORT=arp$bpm
  render arp$bpm $bpm --program 0
  compare arp$bpm "$(exported arp$bpm)" --correlation-above 0.95
done
# ...and the step is the tempo's: each export is far from the other tempo's render.
result=$("$check" compare "$(exported arp140)" "$work/arp100-render.wav") || true
echo "$result" | awk '{ split($4, r, "="); exit !(r[2] < 0.9) }' || fail "the arpeggio at 140 BPM plays as at 100: $result"
echo "ok: $format the arpeggio's step follows the tempo ($result against 100 BPM)"

# A parameter set through Ardour's controls changes the sound; the session,
# saved with a chosen preset and edited values, reopens as it was saved.
phrase 120
edits="cutoff:Cutoff=0.02;resonance:Resonance=0.9"
shown="cutoff:Cutoff;resonance:Resonance"
ardour edited MORVEK_ACTION=create MORVEK_BPM=120 MORVEK_PRESET="FILTER BASS" MORVEK_SET="$edits" \
  MORVEK_PRINT="$shown" MORVEK_EXPORT=edited MORVEK_SAVE=1
grep "^set:" "$work/edited.log"
compare null "$(exported edited)" --null-above -20
ardour reopened MORVEK_DIR="$work/edited" MORVEK_ACTION=reopen MORVEK_PRINT="$shown" MORVEK_EXPORT=reopened
# Ardour 7.3 never takes an LV2 property's value from the plug-in (it shows
# 0.0 for each): for LV2 the sound alone shows the values.
if [ "$format" = VST3 ]; then
  grep "^value:" "$work/edited.log" >"$work/values-saved"
  grep "^value:" "$work/reopened.log" >"$work/values-reopened"
  diff "$work/values-saved" "$work/values-reopened" || fail "$format reopened with other values"
  echo "ok: $format reopened with the saved values: $(tr '\n' ' ' <"$work/values-reopened")"
fi
result=$("$check" compare "$(exported reopened)" "$(exported edited)" --null-below -80) || {
  echo "$result"
  fail "$format the reopened session does not play as saved"
}
echo "ok: $format reopened as saved: $result"
