#!/usr/bin/env bash
# The demo font as OpenType fonts, made and checked by the tools that users trust, in stages:
#   fonts      both weights run in the outline mode and at 300 pixels per inch; zvread otf
#              traces, writes the UFO sources and has fontmake compile them; zvread html writes
#              the specimen page. Also: a failing fontmake is reported with its own message and
#              a non-zero status, a missing one likewise; a name that is no UFO is not replaced;
#              ligature steps that OpenType cannot express are named in one warning.
#   fonttools  check_font.py reads every .otf and .ttf against its metric file.
#   freetype   outline_check renders every glyph: at the outline resolution the .otf agrees
#              with the glyph file to 99.5% (intersection over union; the .ttf, whose points
#              are whole units by its format, to 97%), at 300 pixels per inch both agree with
#              the 300 ppi glyph file to 90% within one pixel (the raster programs fit the
#              grid) with their black pixels within 15% of the glyph file's.
#   fontforge  FontForge's validation finds no open contour, wrong direction,
#              self-intersection or missing extreme in any glyph of either .otf.
#   browser    headless Chromium loads specimen.html: the page's own measurements (fonts
#              loaded, widths, kerned pairs narrower than apart, the ligature set) pass, and its
#              screenshot has ink in every line of text it shows.
# A stage whose tool is missing is skipped (exit 77), except under CI, where it fails.
# Usage: run.sh STAGE ZORVANT ZVREAD OUTLINE_CHECK SOURCE_DIR WORK_DIR
set -u
stage=$1 zorvant=$2 zvread=$3 check=$4 src=$5 work=$6
fonts=$work/fonts
python=/usr/bin/python3   # Debian's, which has fontTools and FontForge's module
failed=0
fail() { echo "--- $*"; failed=1; }
need() {  # need DESCRIPTION COMMAND...: skip (or fail under CI) unless the command succeeds
  local what=$1
  shift
  "$@" >/dev/null 2>&1 && return 0
  echo "$what is not installed: run scripts/deps.sh"
  [ -n "${CI:-}" ] && exit 1
  exit 77
}

# run DIR FIRST_LINE: one run of the interpreter on the demo font's sources
run() {
  mkdir -p "$1"
  (cd "$1" && env -u ZVOPT -u BZVBAS -u OSTRADRV DIZORIV="$src/examples" timeout 60 "$zorvant" -n "$2" \
    </dev/null >run.out 2>&1) || fail "run in $1 ended with exit code $?: $(grep -m1 '^!' "$1/run.out")"
}
outline_file() { ls "$work/$1"/outline/demo_"$1".*gl 2>/dev/null | head -1; }

# the later stages check what the first one made; without it (its tools missing) they skip too
[ "$stage" = fonts ] || need "fontmake (the fonts of outline.fonts are missing)" test -s "$fonts/specimen.html"

case $stage in
fonts)
  rm -rf "$work"
  need fontmake fontmake --version
  mkdir -p "$fonts"
  for w in regular bold; do
    run "$work/$w/outline" "\\output_mode := outline_mode; input demo_$w"
    run "$work/$w/300" "demo_$w"
    "$zvread" otf "$(outline_file $w)" "$work/$w/outline/demo_$w.zfm" -o "$fonts/demo_$w.otf" \
      >"$work/$w/otf.out" 2>&1 || fail "zvread otf for $w: $(cat "$work/$w/otf.out")"
    [ -s "$work/$w/otf.out" ] && fail "zvread otf for $w printed: $(cat "$work/$w/otf.out")"
    for f in otf ttf ufo; do [ -e "$fonts/demo_$w.$f" ] || fail "no demo_$w.$f"; done
  done
  "$zvread" html "$fonts/demo_regular.otf" "$work/regular/outline/demo_regular.zfm" \
    "$fonts/demo_bold.otf" "$work/bold/outline/demo_bold.zfm" -o "$fonts/specimen.html" ||
    fail "zvread html failed"
  grep -q 'src: url("demo_bold.otf")' "$fonts/specimen.html" || fail "the specimen does not load demo_bold.otf"

  # fontmake failing, and missing: its own message, a non-zero status
  gl=$(outline_file regular) zfm=$work/regular/outline/demo_regular.zfm
  mkdir -p "$work/fake" && printf '#!/bin/sh\necho "fontmake: the feature file is wrong" >&2\nexit 3\n' \
    >"$work/fake/fontmake" && chmod +x "$work/fake/fontmake"
  PATH=$work/fake:$PATH "$zvread" otf "$gl" "$zfm" -o "$work/fake/f.otf" 2>"$work/fake/err"
  status=$?
  [ $status -ne 0 ] && grep -q 'exit status 3' "$work/fake/err" && grep -q 'the feature file is wrong' "$work/fake/err" ||
    fail "a failing fontmake was not reported (status $status): $(cat "$work/fake/err")"
  PATH=/nonexistent "$zvread" otf "$gl" "$zfm" -o "$work/fake/g.otf" 2>"$work/fake/err2"
  status=$?
  [ $status -eq 2 ] && grep -q 'cannot run fontmake' "$work/fake/err2" ||
    fail "a missing fontmake was not reported (status $status): $(cat "$work/fake/err2")"
  # a file that is no UFO source is kept
  echo keep >"$work/fake/notes.ufo"
  "$zvread" ufo "$gl" "$zfm" -o "$work/fake/notes.ufo" 2>/dev/null && fail "zvread ufo replaced a plain file"
  [ "$(cat "$work/fake/notes.ufo")" = keep ] || fail "zvread ufo changed a plain file"

  # ligature operations that OpenType cannot express: one warning naming them; the plain
  # ligatures and their chains in the liga feature
  lig=$work/ligatures
  mkdir -p "$lig" && cp "$src/tests/outline/ligatures.zv" "$lig/"
  (cd "$lig" && env -u ZVOPT -u BZVBAS -u DIZORIV -u OSTRADRV timeout 60 "$zorvant" -n \
    '\output_mode := outline_mode; input ligatures' </dev/null >run.out 2>&1) || fail "ligatures.zv: $(cat "$lig/run.out")"
  "$zvread" ufo "$lig"/ligatures.*gl "$lig/ligatures.zfm" -o "$lig/ligatures.ufo" 2>"$lig/err" ||
    fail "zvread ufo of ligatures.zv: $(cat "$lig/err")"
  [ "$(grep -c 'warning' "$lig/err")" -eq 1 ] && grep -q 'A B lig_keep_left glyph130' "$lig/err" &&
    grep -q 'B A lig_keep_both glyph131' "$lig/err" ||
    fail "the warning does not name the steps: $(cat "$lig/err")"
  for rule in 'sub A C by A_C;' 'sub A C D by glyph129;' 'sub F I by F_I;'; do
    grep -qF "$rule" "$lig/ligatures.ufo/features.fea" || fail "features.fea lacks: $rule"
  done
  grep -q '<key>V</key>' "$lig/ligatures.ufo/kerning.plist" && ! grep -q '<key>C</key>' "$lig/ligatures.ufo/kerning.plist" ||
    fail "kerning.plist should hold A V and not the unreachable A C kern"
  ;;
fonttools)
  need "Debian's fontTools" $python -c 'import fontTools'
  for w in regular bold; do
    for f in otf ttf; do
      $python "$src/tests/outline/check_font.py" "$fonts/demo_$w.$f" "$work/$w/outline/demo_$w.zfm" ||
        fail "fontTools finds demo_$w.$f wrong"
    done
  done
  ;;
freetype)
  for w in regular bold; do
    zfm=$work/$w/outline/demo_$w.zfm
    "$check" iou "$fonts/demo_$w.otf" "$(outline_file $w)" "$zfm" 0.995 >"$work/$w/iou_otf.out" &&
      "$check" iou "$fonts/demo_$w.ttf" "$(outline_file $w)" "$zfm" 0.97 >"$work/$w/iou_ttf.out" ||
      fail "$w at the outline resolution: $(tail -qn1 "$work/$w"/iou_*.out)"
    for f in otf ttf; do
      "$check" iou "$fonts/demo_$w.$f" "$work/$w/300/demo_$w.300gl" "$work/$w/300/demo_$w.zfm" 0.90 --near 1 \
        >"$work/$w/iou300_$f.out" || fail "$w.$f at 300 ppi: $(tail -n2 "$work/$w/iou300_$f.out")"
    done
    tail -qn1 "$work/$w"/iou*.out
  done
  ;;
fontforge)
  need "Debian's FontForge module" $python -c 'import fontforge'
  for w in regular bold; do
    $python - "$fonts/demo_$w.otf" <<'EOF' || fail "FontForge finds faults in demo_$w.otf"
import sys
import fontforge
# validation flags: 0x2 an open contour, 0x4 a self-intersection, 0x8 a wrong direction,
# 0x20 an extreme of a curve that is no point of it (the tracer splits the curves there)
FAULTS = {0x2: "open contour", 0x4: "self-intersection", 0x8: "wrong direction", 0x20: "missing extreme"}
font = fontforge.open(sys.argv[1])
bad = 0
for g in font.glyphs():
    flags = g.validate(True)
    for bit, what in FAULTS.items():
        if flags & bit:
            print("%s: %s" % (g.glyphname, what))
            bad += 1
print("%s: %d glyphs validated, %d faults" % (sys.argv[1], len(list(font.glyphs())), bad))
sys.exit(1 if bad else 0)
EOF
  done
  ;;
browser)
  browser=$(command -v chromium-headless-shell || command -v chromium)
  need "Chromium (chromium-headless-shell)" test -n "$browser"
  profile=$(mktemp -d)
  trap 'rm -rf "$profile"' EXIT
  flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
         --disable-component-update --disable-sync --user-data-dir="$profile" --hide-scrollbars
         --virtual-time-budget=10000 --window-size=1100,2600)
  [ "$(id -u)" = 0 ] && flags+=(--no-sandbox)
  page=file://$fonts/specimen.html
  timeout 120 "$browser" "${flags[@]}" --dump-dom "$page" >"$work/dom.html" 2>"$work/browser.err" ||
    fail "Chromium did not load the page: $(tail -3 "$work/browser.err")"
  sed -n '/<pre id="checks">/,/<\/pre>/p' "$work/dom.html" | sed 's/<[^>]*>//g' >"$work/checks.txt"
  sed -n '/<pre id="boxes"/,/<\/pre>/p' "$work/dom.html" | sed 's/<[^>]*>//g' >"$work/boxes.txt"
  cat "$work/checks.txt"
  grep -q '^done$' "$work/checks.txt" || fail "the page did not finish its measurements"
  ! grep -q FAILED "$work/checks.txt" || fail "measured by the browser: $(grep FAILED "$work/checks.txt")"
  [ "$(grep -c '^font .* loaded ok$' "$work/checks.txt")" -eq 2 ] || fail "the page did not load both fonts"
  grep -q '^kern AV 400 .* ok$' "$work/checks.txt" && grep -q '^ligature AE 700 .* ok$' "$work/checks.txt" ||
    fail "the page measured no kerned AV or no AE ligature"
  timeout 120 "$browser" "${flags[@]}" --screenshot="$work/specimen.png" "$page" \
    >/dev/null 2>>"$work/browser.err" || fail "Chromium took no screenshot: $(tail -3 "$work/browser.err")"
  "$check" ink "$work/specimen.png" "$work/boxes.txt" || fail "the screenshot lacks ink in a line of text"
  ;;
*)
  echo "unknown stage $stage" >&2
  exit 2
  ;;
esac
[ "$failed" -eq 0 ] && echo "outline fonts: $stage passed"
exit "$failed"
