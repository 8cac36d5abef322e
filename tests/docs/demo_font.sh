#!/usr/bin/env bash
# The demo font of examples/, made and read back: both weights run cleanly; zvread finds no
# problem in their glyph, metric and BDF files; every glyph of the glyph file has the width that
# the metric file gives it; the kerns and the ligature given pair by pair are in the metric file; the bold stems are heavier than the regular ones; the proof run
# ships one glyph with its labelled points, and its proof sheet renders; the glyph program of R
# that the README walks through is the one in the source.
# The library's proof program of examples/ runs cleanly too.
# Usage: demo_font.sh ZORVANT ZVREAD EXAMPLES_DIR WORK_DIR
set -u
zorvant=$1 zvread=$2 examples=$3 work=$4
rm -rf "$work" && mkdir -p "$work"
failed=0
fail() { echo "--- $*"; failed=1; }

# run DIR FIRST_LINE
run() {
  mkdir -p "$1"
  (cd "$1" && env -u ZVOPT -u BZVBAS -u OSTRADRV DIZORIV="$examples" timeout 60 "$zorvant" -n "$2" \
    </dev/null >run.out 2>&1) || fail "run in $1 ended with exit code $?: $(grep -m1 '^!' "$1/run.out")"
}
# clean FILE: zvread lists FILE and finds nothing wrong
clean() {
  "$zvread" list "$1" >"$1.list" 2>&1 && [ "$(tail -1 "$1.list")" = "no problems found" ] ||
    fail "zvread finds problems in $1: $(grep -m1 -i problem "$1.list")"
}
# black_pixels LISTING CODE
black_pixels() { awk -v c="$2" '$1 == "glyph" && $2 == c { print $(NF - 2) }' "$1"; }

glyphs=72   # the digits, the capitals, AE, the lowercase and nine marks of punctuation
for weight in regular bold; do
  dir=$work/$weight job=demo_$weight
  run "$dir" "$job"
  for f in "$dir/$job.300gl" "$dir/$job.zfm"; do clean "$f"; done
  "$zvread" bdf "$dir/$job.300gl" "$dir/$job.zfm" -o "$dir/$job.bdf" && clean "$dir/$job.bdf"
  grep -q "^BDF font with $glyphs glyphs" "$dir/$job.bdf.list" || fail "$job.bdf does not hold $glyphs glyphs"
  # code width, from the glyph file's escapement lines and from the metric file's glyph lines
  awk '$1 == "glyph" { code = $2 } $1 == "escapement" { print code, $NF }' "$dir/$job.300gl.list" \
    | sort >"$dir/widths.glyphs"
  while read -r name width; do
    name=${name%:}
    case $name in \"?\") code=$(printf '%d' "'${name:1:1}") ;; *) code=$name ;; esac
    echo "$code $width"
  done < <(awk '$1 == "glyph" { print $2, $4 }' "$dir/$job.zfm.list") \
    | sort >"$dir/widths.metrics"
  [ "$(wc -l <"$dir/widths.glyphs")" -eq $glyphs ] ||
    fail "$job: $(wc -l <"$dir/widths.glyphs") glyphs, expected $glyphs"
  # the pairs that the font kerns one by one, in any order, stand in one program per left glyph
  for rule in '"A" "E": lig 128' '"T" "o": kern' '"V" "A": kern' '"r" ".": kern' '"L" "y": kern'; do
    grep -qF "  $rule" "$dir/$job.zfm.list" || fail "$job.zfm has no rule $rule"
  done
  cmp -s "$dir/widths.glyphs" "$dir/widths.metrics" ||
    fail "$job: glyph and metric widths differ: $(diff "$dir/widths.glyphs" "$dir/widths.metrics" | head -4)"
done

# The stem of I in black pixels: the bold one at least one and a half times the regular one.
i_regular=$(black_pixels "$work/regular/demo_regular.300gl.list" 73)
i_bold=$(black_pixels "$work/bold/demo_bold.300gl.list" 73)
[ -n "$i_regular" ] && [ -n "$i_bold" ] && [ $((2 * i_bold)) -ge $((3 * i_regular)) ] ||
  fail "the bold I ($i_bold black pixels) is not heavier than the regular I ($i_regular)"

proof=$work/proof
run "$proof" '\output_mode := proof_mode; chosen_glyphs := "R"; input demo_regular'
proof_file=$(ls "$proof"/demo_regular.*gl 2>/dev/null | head -1)
if [ -z "$proof_file" ]; then
  fail "the proof run wrote no glyph file"
else
  clean "$proof_file"
  [ "$(grep -c '^glyph ' "$proof_file.list")" -eq 1 ] || fail "the proof run ships more than one glyph"
  grep -q '^special at byte [0-9]*: "label 3"' "$proof_file.list" || fail "the proof glyph has no labels"
  mkdir -p "$proof/png"
  "$zvread" png "$proof_file" "$proof/png" --scale 1 >/dev/null && [ -s "$proof/png/proof.png" ] ||
    fail "the proof sheet of the proof run does not render"
fi
# The library's proof program (docs/library.md's picture) runs cleanly, and its glyphs carry the
# height lines and labels that the proof sheet draws.
lib=$work/library_proof
run "$lib" library_proof
if [ -f "$lib/library_proof.600gl" ]; then
  clean "$lib/library_proof.600gl"
  grep -q '^special at byte [0-9]*: "height x"' "$lib/library_proof.600gl.list" ||
    fail "the library proof carries no height lines"
  [ "$(grep -c '^glyph ' "$lib/library_proof.600gl.list")" -eq 6 ] || fail "the library proof has not 6 glyphs"
else
  fail "the library proof wrote no glyph file"
fi
awk '/^demo_glyph\("R"/,/^end_glyph;/' "$examples/demo_font.zv" >"$work/r_source"
awk '/^    demo_glyph\("R"/,/^    end_glyph;/' "$examples/../README.md" | sed 's/^    //' >"$work/r_readme"
[ "$(wc -l <"$work/r_readme")" -gt 5 ] && cmp -s "$work/r_source" "$work/r_readme" ||
  fail "the README's glyph program of R differs from examples/demo_font.zv"
[ "$failed" -eq 0 ] && echo "demo font: both weights and the proof read back cleanly"
exit "$failed"
