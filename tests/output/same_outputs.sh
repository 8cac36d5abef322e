#!/usr/bin/env bash
# Every output file of a fixed set of runs, compared byte for byte with the digests in
# same_outputs.sha256: the glyph files, metric files, memory images and other files of every
# end-to-end case, and with their transcripts and terminal output those of the demo font (both
# weights at 300 pixels per inch, the regular weight at 2400, the proof of R), of the standard
# base, and of corpus.zv (random contours and strokes from radius 1 to 2000 pixels, dumped as
# an image at the end). The clock
# stands still (fixed_clock.so), so dates and the clock's random seed do not change the files.
# A change that is meant to change outputs rewrites the digests with ZV_UPDATE=1 (and says so);
# files that the digests do not name (a case added since) are not compared.
# Usage: same_outputs.sh ZORVANT FIXED_CLOCK_SO SOURCE_DIR WORK_DIR
set -u
zorvant=$1 clock=$2 src=$3 work=$4
rm -rf "$work" && mkdir -p "$work"
digests=$src/tests/output/same_outputs.sha256
# (a sanitizer build lets the preloaded clock come before its own run-time library)
export LD_PRELOAD=$clock TZ=UTC ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
run() {  # run DIR ARGS...: the interpreter in DIR, no terminal input, output into DIR/run.out
  local dir=$1; shift
  mkdir -p "$dir"
  (cd "$dir" && env -u ZVOPT -u BZVBAS -u OSTRADRV -u DISPLAY -u ZVSCREEN timeout 120 "$zorvant" "$@" \
    </dev/null >run.out 2>&1)
}

# the end-to-end cases, run as their own test runs them (its comparisons are that test's business)
for case in "$src"/tests/e2e/cases/*.zv; do
  case $case in *.inc.*) continue ;; esac
  "$src/tests/e2e/run_case.sh" "$zorvant" "$case" "$work/e2e" >/dev/null 2>&1
done
# the standard base, the demo font and the corpus
mkdir -p "$work/base" && cp "$src/macros/cardo.zv" "$work/base/"
run "$work/base" -i cardo
# (the demo's sources are copied beside each run, so that no path of this tree shows in a file)
demo() {  # demo DIR FIRST_LINE
  mkdir -p "$work/demo/$1" && cp "$src"/examples/*.zv "$work/demo/$1/"
  run "$work/demo/$1" -n "$2"
}
demo regular demo_regular
demo bold demo_bold
demo regular2400 '\resolution := 2400; input demo_regular'
demo proof '\output_mode := proof_mode; chosen_glyphs := "R"; input demo_regular'
mkdir -p "$work/corpus" && cp "$src/tests/output/corpus.zv" "$work/corpus/"
run "$work/corpus" -i -b corpus

# digests of every file the runs wrote: not the copied sources, nor the editor command file (it
# names the work directory), nor the terminal output and transcripts of the end-to-end cases (the
# cases compare those themselves); a transcript's first line names the standard base of the
# build with the date it was made, which is masked
(cd "$work" && find . -type f ! -name '*.zv' ! -name '*.masked' ! -name '*.poo' ! -name '*.src' \
  ! -name '*.cmd' ! -path './e2e/*.out' ! -path './e2e/*.log' | LC_ALL=C sort | while read -r f; do
    case $f in
      *.log) echo "$(sed '1s/(image [^)]*)/(image)/' "$f" | sha256sum | cut -d' ' -f1)  $f" ;;
      *) sha256sum "$f" ;;
    esac
  done) >"$work.sha256"
mv "$work.sha256" "$work/actual.sha256"
if [ "${ZV_UPDATE:-0}" = 1 ]; then
  cp "$work/actual.sha256" "$digests"
  echo "wrote $(wc -l <"$digests") digests to $digests"
  exit 0
fi
# every file the digests name must be there and the same; files they do not name (a case added
# since) are not compared
if ! join -j 2 -a 1 -e missing -o 1.2,1.1,2.1 <(LC_ALL=C sort -k 2 "$digests") \
    <(LC_ALL=C sort -k 2 "$work/actual.sha256") | awk '$2 != $3 { print; bad = 1 } END { exit bad }' \
    >"$work/differ.txt"; then
  echo "--- outputs differ from $digests (file, digest then, digest now; files under $work):"
  head -60 "$work/differ.txt"
  echo "--- if the change is meant to change them: ZV_UPDATE=1 ctest -R output.same_outputs"
  exit 1
fi
echo "$(wc -l <"$digests") files as before"
