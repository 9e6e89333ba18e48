# Shell functions for checking what the panel shows on screen, sourced by the
# window tests after panel-window.sh: they read panel_x and panel_y, and
# changed() keeps its crops in the folder $shots.
#
# check NAME TEST           evaluates TEST, prints "ok: NAME" or
#                           "FAILED: NAME" and counts the failures.
# pixels FILE X Y W H       "r g b" of each pixel of a panel area, one a line.
# amber_around FILE X Y     how many pixels of the 3 x 3 square centred on
#                           panel coordinates are amber.
# changed A B X Y W H       how many pixels of a panel area differ between two
#                           screenshots.

failures=0
check() {
  if eval "$2"; then
    echo "ok: $1"
  else
    echo "FAILED: $1"
    failures=$((failures + 1))
  fi
}

pixels() {
  convert "$1" -crop "$4x$5+$((panel_x + $2))+$((panel_y + $3))" +repage -depth 8 txt:- |
    sed -n 's/^[0-9]*,[0-9]*: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p'
}

amber_around() {
  pixels "$1" $(($2 - 1)) $(($3 - 1)) 3 3 | awk '$1 > 90 && $1 - $3 > 50 && $2 > $3 { n++ } END { print n + 0 }'
}

changed() {
  geometry="$5x$6+$((panel_x + $3))+$((panel_y + $4))"
  convert "$1" -crop "$geometry" +repage "$shots/a.png"
  convert "$2" -crop "$geometry" +repage "$shots/b.png"
  compare -metric AE -fuzz 2% "$shots/a.png" "$shots/b.png" null: 2>&1 | awk '{ printf "%d", $1 }'
}
