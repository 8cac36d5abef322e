#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer:
# the fuzz preset, tree build-fuzz) and runs each for the given number of seconds, on a corpus
# that starts from the end-to-end cases: their programs for the whole-program run and the
# tokenizer, the images that initialisation runs of the dumping cases write (and the standard
# base) for the image loader, and for the companion reader the glyph, metric and BDF files that
# the end-to-end cases and the demo font write. Findings land in build-fuzz/findings/TARGET/.
# usage: fuzz/run.sh [seconds per target, default 60] [target ...]
#        (targets: run image tokenizer zvread)
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(run image tokenizer zvread)
bash scripts/deps.sh fuzz
cmake --preset fuzz >/dev/null
mkdir -p build-fuzz
cmake --build build-fuzz -j"$(nproc)" >build-fuzz/build.log 2>&1 || { cat build-fuzz/build.log; exit 1; }
root=$PWD/build-fuzz
cases=$PWD/tests/e2e/cases
examples=$PWD/examples

seed_programs() {  # seed_programs DIR: every case's program and the files it reads
  mkdir -p "$1"
  for f in "$cases"/*.zv "$cases"/*.src; do [ -e "$f" ] && cp "$f" "$1/"; done
}
seed_images() {  # seed_images DIR: the standard base and the image of every dumping case
  mkdir -p "$1" "$root/seed-work"
  cp "$root/data/cardo.bas" "$1/"
  (
    cd "$root/seed-work"
    for f in $(grep -lE '(^|[; ])dump[; ]*$' "$cases"/*.zv "$cases"/*.inc.*.zv); do
      file=$(basename "$f")
      file=${file##*.inc.}  # a file a case copies in has its own name after ".inc."
      name=${file%.zv}
      cp "$f" "$file" && env -u ZVOPT "$root/zorvant" -i -b "$name" </dev/null >/dev/null 2>&1 || true
      if [ -s "$name.bas" ]; then cp "$name.bas" "$1/"; fi
    done
  )
}

seed_outputs() {  # seed_outputs DIR: the output files of every case and of the demo font
  mkdir -p "$1"
  local work=$root/seed-work/outputs
  rm -rf "$work" && mkdir -p "$work/demo"
  for f in "$cases"/*.zv; do
    case $f in *.inc.*) continue ;; esac
    bash tests/e2e/run_case.sh "$root/zorvant" "$f" "$work/cases" >/dev/null 2>&1 || true
  done
  (cd "$work/demo" && for job in demo_regular demo_bold; do
    env -u ZVOPT DIZORIV="$examples" "$root/zorvant" -n "$job" </dev/null >/dev/null 2>&1 || true
  done)
  find "$work" -type f -name '*gl' | while read -r f; do
    case $f in
      *gl) metrics=${f%.*}.zfm; [ -f "$metrics" ] && [ ! -L "$metrics" ] || metrics=
           "$root/zvread" bdf "$f" $metrics -o "$f.bdf" >/dev/null 2>&1 || true ;;
    esac
  done
  find "$work" -type f \( -name '*gl' -o -name '*.zfm' -o -name '*.bdf' \) -size -64k | while read -r f; do
    cp "$f" "$1/$(cksum <"$f" | cut -d' ' -f1)-${f##*/}"
  done
}

for t in "${targets[@]}"; do
  corpus=$root/corpus/$t
  findings=$root/findings/$t
  mkdir -p "$corpus" "$findings"
  if [ -z "$(ls -A "$corpus")" ]; then
    case $t in
      image) seed_images "$corpus" ;;
      zvread) seed_outputs "$corpus" ;;
      *) seed_programs "$corpus" ;;
    esac
  fi
  echo "== $t: $seconds s on $(ls "$corpus" | wc -l) inputs"
  # the targets run in a scratch directory of their own: the artifacts are named by full path
  "$root/${t}_fuzz" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -artifact_prefix="$findings/" -print_final_stats=1 "$corpus" 2>"$findings/log.txt" || true
  grep -E 'stat::number_of_executed_units|stat::new_units_added' "$findings/log.txt" || true
  found=$(ls "$findings" | grep -E '^(crash|leak|timeout|oom)-' || true)
  if [ -n "$found" ]; then echo "findings:"; echo "$found"; else echo "no findings"; fi
done
