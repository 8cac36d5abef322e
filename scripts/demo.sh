#!/usr/bin/env bash
# The main job, end to end: builds everything (the interpreter, the standard base, the companion
# reader zvread, the tests), then makes the demo font of examples/ in both weights. Under
# build/demo/ it leaves, for each weight, the glyph file, the font metric file, a PNG proof sheet
# and a BDF export; in build/demo/fonts/ both weights as OpenType fonts (.otf and .ttf) with a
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
