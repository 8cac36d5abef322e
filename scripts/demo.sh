#!/usr/bin/env bash
# The main job, end to end: builds everything (the interpreter, the standard base, the companion
# reader zvread, the tests), then makes the demo font of examples/ in both weights. Under
# build/demo/ it leaves, for each weight, the glyph file, the font metric file, a PNG proof sheet,
# a BDF export and a specimen of set text (the regular weight also as a waterfall of
# resolutions); in build/demo/fonts/ both weights as OpenType fonts (.otf and .ttf) with a
# specimen page; a last run in proof mode draws one glyph at high magnification with its key
# points labelled.
set -eu
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
zorvant=$root/build/zorvant zvread=$root/build/zvread
demo=$root/build/demo
rm -rf "$demo" && mkdir -p "$demo"
export DIZORIV=$root/examples   # where the runs find the font's source files

# run DIR FIRST_LINE: one run of the interpreter in DIR; its terminal output goes to DIR/run.out
# and a run that reports errors stops the demo.
run() {
  mkdir -p "$1"
  if ! (cd "$1" && "$zorvant" -n "$2" </dev/null >run.out 2>&1); then
    cat "$1/run.out"
    echo "demo: the run in $1 did not end cleanly (see $1/run.out and its transcript)" >&2
    exit 1
  fi
}

for weight in regular bold; do
  dir=$demo/$weight job=demo_$weight
  run "$dir" "$job"
  mkdir -p "$dir/png"
  "$zvread" png "$dir/$job.300gl" "$dir/png" --scale 4 >/dev/null
  mv "$dir/png/proof.png" "$dir/$job.proof.png"
  "$zvread" bdf "$dir/$job.300gl" "$dir/$job.zfm" -o "$dir/$job.bdf"
done

# Specimens: each weight sets a pangram, the kerned pairs and the ligature AE with its own widths,
# kerns and ligatures; a lowercase pangram comes first when the font has every letter of it
# (with its comma and full stop when it has those too).
# The regular weight also sets its first line as a waterfall of resolutions.
caps="SPHINX OF BLACK QUARTZ JUDGE MY VOW"
waterfall=$caps
lines="$caps
AV AT AW AY LT LV LY TA TO VA WA YA FA PA OA DV
AEON AERIAL CAESAR 0123456789"
for weight in regular bold; do
  dir=$demo/$weight job=demo_$weight text=$lines
  for pangram in "Sphinx of black quartz, judge my vow." "Sphinx of black quartz judge my vow"; do
    if "$zvread" sample "$dir/$job.300gl" "$dir/$job.zfm" "$pangram" -o /dev/null >/dev/null 2>&1; then
      text="$pangram
$lines"
      [ "$weight" = regular ] && waterfall=$pangram
      break
    fi
  done
  "$zvread" sample "$dir/$job.300gl" "$dir/$job.zfm" "$text" -o "$dir/$job.specimen.png" --scale 3 >/dev/null
done
w=$demo/waterfall
for r in 100 150 200 600; do run "$w/$r" "\\resolution := $r; input demo_regular"; done
"$zvread" sample --waterfall "$w/100/demo_regular.100gl" "$w/150/demo_regular.150gl" \
  "$w/200/demo_regular.200gl" "$demo/regular/demo_regular.300gl" "$w/600/demo_regular.600gl" \
  "$demo/regular/demo_regular.zfm" "$waterfall" \
  -o "$demo/regular/demo_regular.waterfall.png" >/dev/null

# The outline fonts: each weight drawn again in the outline mode, traced, and compiled into
# OpenType (fonts/demo_WEIGHT.otf and .ttf, from the UFO source beside them), both weights at
# once; then the specimen page beside them.
fonts=$demo/fonts
mkdir -p "$fonts"
for weight in regular bold; do
  run "$demo/$weight/outline" "\\output_mode := outline_mode; input demo_$weight"
done
pids=()
for weight in regular bold; do
  dir=$demo/$weight/outline
  "$zvread" otf "$dir"/demo_$weight.*gl "$dir/demo_$weight.zfm" -o "$fonts/demo_$weight.otf" &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid" || { echo "demo: zvread otf failed (its message is above)" >&2; exit 1; }
done
"$zvread" html "$fonts/demo_regular.otf" "$demo/regular/outline/demo_regular.zfm" \
  "$fonts/demo_bold.otf" "$demo/bold/outline/demo_bold.zfm" -o "$fonts/specimen.html"

# The proof run: one glyph at 36 pixels per point, its key points labelled on the sheet.
proof=$demo/proof
run "$proof" '\output_mode := proof_mode; chosen_glyphs := "R"; input demo_regular'
mkdir -p "$proof/png"
"$zvread" png "$proof"/demo_regular.*gl "$proof/png" --scale 2 >/dev/null
mv "$proof/png/proof.png" "$proof/demo_regular_R.proof.png"

echo
echo "The demo font is in $demo:"
for f in "$demo"/regular/demo_regular.* "$demo"/bold/demo_bold.* "$fonts"/*.[ot]tf "$fonts"/*.html \
  "$proof"/*.proof.png; do
  [ -f "$f" ] && printf '  %-44s %8d bytes\n' "${f#"$root"/}" "$(stat -c %s "$f")"
done
