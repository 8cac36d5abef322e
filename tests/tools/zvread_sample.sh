#!/usr/bin/env bash
# zvread sample on the demo font: a kerned pair (AV) is set narrower than its two glyphs' widths
# apart, the ligature AE is applied (one glyph), a character the font lacks is named with exit
# status 1, the specimen and a waterfall of two resolutions are PNG images, and a damaged
# metric file is refused.
# Usage: zvread_sample.sh ZORVANT ZVREAD EXAMPLES_DIR WORK_DIR
set -u
zorvant=$1 zvread=$2 examples=$3 work=$4
rm -rf "$work" && mkdir -p "$work/72"
failed=0
fail() { echo "--- $*"; failed=1; }
(cd "$work" && env -u ZVOPT -u BZVBAS -u OSTRADRV DIZORIV="$examples" timeout 60 "$zorvant" -n demo_regular \
  </dev/null >run.out 2>&1) || fail "the run of demo_regular ended with exit code $?"
(cd "$work/72" && env -u ZVOPT -u BZVBAS -u OSTRADRV DIZORIV="$examples" timeout 60 "$zorvant" -n \
  '\resolution := 72; input demo_regular' </dev/null >run.out 2>&1) || fail "the run at 72 ppi ended with exit code $?"
gl=$work/demo_regular.300gl zfm=$work/demo_regular.zfm

# summary TEXT: the line zvread prints for TEXT set in the font
summary() { "$zvread" sample "$gl" "$zfm" "$1" -o "$work/s.png"; }
# width TEXT: how many pixels wide TEXT is set
width() { summary "$1" | awk '{ print $(NF - 2) }'; }
av=$(width AV) a=$(width A) v=$(width V)
[ -n "$av" ] && [ -n "$a" ] && [ -n "$v" ] && [ "$av" -lt $((a + v)) ] ||
  fail "AV is set $av pixels wide, A and V apart $a + $v"
[ "$(summary AV)" = "line 1: 2 glyphs, 1 kerns, 0 ligatures, $av pixels wide" ] || fail "AV: $(summary AV)"
[ "$(summary AE | cut -d, -f1-3)" = "line 1: 1 glyphs, 0 kerns, 1 ligatures" ] || fail "AE: $(summary AE)"

"$zvread" sample "$gl" "$zfm" 'A@V' -o "$work/unknown.png" >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 1 ] || fail "a character the font lacks: exit code $status, expected 1"
[ "$(cat "$work/err")" = 'zvread: the metric file has no glyph for "@" (code 64); left out' ] ||
  fail "a character the font lacks is reported as: $(cat "$work/err")"

# png_size FILE: "WIDTH HEIGHT" of a PNG image, or nothing when FILE is none
png_size() {
  [ "$(od -An -tx1 -N8 "$1" | tr -d ' ')" = 89504e470d0a1a0a ] || return
  od -An -tu1 -j16 -N8 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }'
}
"$zvread" sample "$gl" "$zfm" $'SPHINX OF BLACK QUARTZ\nAV AE' -o "$work/two.png" --scale 2 >"$work/out" ||
  fail "a specimen of two lines: exit code $?"
[ "$(grep -c '^line [12]: ' "$work/out")" -eq 2 ] || fail "a specimen of two lines sums up: $(cat "$work/out")"
read -r w h < <(png_size "$work/two.png")
# three rows a line (true size, magnified, proof) of at least the cap height (29 pixels at 300 ppi)
[ -n "${h:-}" ] && [ "$h" -gt $((2 * (29 + 2 * 29 + 2 * 29))) ] && [ "$w" -gt $((2 * $(width 'SPHINX OF BLACK QUARTZ'))) ] ||
  fail "the specimen of two lines is ${w:-no} x ${h:-no} pixels"
"$zvread" sample --waterfall "$work/72/demo_regular.72gl" "$gl" "$zfm" 'AVAE' -o "$work/waterfall.png" >/dev/null ||
  fail "a waterfall: exit code $?"
read -r w h < <(png_size "$work/waterfall.png")
[ -n "${h:-}" ] && [ "$h" -gt $((29 + 7)) ] || fail "the waterfall is ${w:-no} x ${h:-no} pixels"
: >"$work/empty.zfm"
"$zvread" sample "$gl" "$work/empty.zfm" AV -o "$work/none.png" >/dev/null 2>"$work/err"
status=$?
[ "$status" -eq 1 ] && [ ! -e "$work/none.png" ] && grep -q '^problem at byte 0: ' "$work/err" ||
  fail "an empty metric file: exit code $status, $(cat "$work/err")"

[ "$failed" -eq 0 ] && echo "zvread sample kerns, ligates, names what it lacks and draws specimens"
exit "$failed"
