#!/usr/bin/env bash
# Whole-program runs of the output files: 10,000 glyphs of 100 x 100 pixels shipped to the
# glyph file (a filled disc, once filled and then shipped again and again, and, for
# comparison, the same job without the ships), and a metric file of 256 glyphs with distinct
# dimensions (so every list is reduced) and a lig_kern program of 4,352 steps (and 255 redirection words).
# usage: bench/output_programs.sh [path/to/zorvant] [glyph count] [repeats]
set -eu
. "$(dirname "$0")/lib.sh"
glyphs=${2:-10000}
repeats=${3:-3}

disc() {  # disc SHIP: the job with or without its ship statements
  echo "delimiters (); picture p; p := empty_picture; h_pixels_per_pt := 1;"
  echo "add_to p contour (50,0)..(100,50)..(50,100)..(0,50)..cycle;"
  echo "add_to p contour (50,30)..(30,50)..(50,70)..(70,50)..cycle;"  # a hole: 4 transitions a row
  # numbers stay below 4096: the glyphs come from a loop in a loop
  echo "for i = 1 step 1 until $((glyphs / 100)): for j = 1 step 1 until 100:"
  echo "  glyph_code := j; $1 endfor endfor"
  echo "end"
}
disc "ship p;" >ship_discs.zv
disc "" >no_ship.zv

{
  echo "delimiters (); picture p; p := empty_picture; make_metrics := 1; design_size := 10;"
  echo "for k = 0 step 1 until 255: glyph_code := k; glyph_width := 1 + k/37;"
  echo "  glyph_height := k/23; glyph_depth := k/97; glyph_italic := k/301; ship p; endfor"
  echo "for k = 0 step 1 until 255: lig_kern k:"
  echo "  for j = 1 step 1 until 16: j kern (k + j)/1000, endfor 0 lig 1; endfor"
  echo "end"
} >metric_font.zv

with=$(best_ms ship_discs)
without=$(best_ms no_ship)
size=$(stat -c %s ship_discs.72gl)
echo "ship: $glyphs glyphs of 100x100 in $with ms ($without ms without the ships), glyph file $size bytes"
if [ "$with" -gt "$without" ]; then
  echo "  $(((with - without) * 1000000 / glyphs / 1000)) us per glyph shipped"
fi
metric=$(best_ms metric_font)
echo "metric file: 256 glyphs, 4352 lig_kern steps, job in $metric ms, file $(stat -c %s metric_font.zfm) bytes"
