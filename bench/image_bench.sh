#!/usr/bin/env bash
# Memory image dump and load through the real interpreter, for a generated base of about a
# thousand definitions: half of them macros of several parameter kinds (some with loops and
# conditionals in their bodies), half variables (known numerics, pairs, strings, and a chain of
# unknowns that all depend on the first one). Prints the best of N wall-clock times of
#   - the initialisation run that reads the base and dumps it, and the same run ending without
#     a dump (the difference is the dump itself),
#   - a normal run that loads the image and runs a one-line program, and the same run loading
#     an image of nothing but the primitives (the difference is the load of the definitions),
# and the sizes of both images.
# usage: bench/image_bench.sh [path/to/zorvant] [definitions] [repeats]
set -eu
. "$(dirname "$0")/lib.sh"
defs=${2:-1000}
repeats=${3:-5}

body() {  # the definitions, without the last statement
  echo "year := 2031; month := 7; day := 4;"
  echo "delimiters ();"
  local k half=$((defs / 2))
  for ((k = 0; k < half; k++)); do
    case $((k % 4)) in
      0) echo "macro $(name m $k)(expr a, b) = if a > b: a - b else: b - a endif endmacro;" ;;
      1) echo "macro $(name m $k)(suffix s)(text t) = s + t endmacro;" ;;
      2) echo "macro $(name m $k) primary p = for q = 1, 2, p: q + endfor 0 endmacro;" ;;
      *) echo "var_macro $(name m $k)(expr e) = (e, 2e) endmacro;" ;;
    esac
  done
  for ((k = 0; k < defs - half; k++)); do
    local v; v=$(name v $k)
    case $((k % 4)) in
      0) echo "numeric $v; $v = $((k % 4000)) / 7;" ;;
      1) echo "pair $v; $v = ($((k % 4000)), -$((k % 4000)));" ;;
      2) echo "string $v; $v = \"string number $k of the base\";" ;;
      *) if ((k < 4)); then echo "numeric $v;"; else echo "numeric $v; $v = $(name v $((k - 4))) + 1;"; fi ;;
    esac
  done
}

{ body; echo "dump"; } >base.zv
{ body; echo "end"; } >nodump.zv
printf 'year := 2031; month := 7; day := 4;\ndump\n' >empty.zv
printf 'message "loaded";\nend\n' >job.zv

best() {  # best NAME COMMAND...: runs the command $repeats times, prints the best time in ms
  local label=$1 best_ns=0 t0 t1 r
  shift
  for ((r = 0; r < repeats; r++)); do
    t0=$(date +%s%N)
    "$@" </dev/null >/dev/null 2>&1 || true
    t1=$(date +%s%N)
    if ((best_ns == 0 || t1 - t0 < best_ns)); then best_ns=$((t1 - t0)); fi
  done
  printf '%-44s %8.2f ms\n' "$label" "$(echo "$best_ns / 1000000" | bc -l)"
}

"$bin" -i -n base </dev/null >/dev/null 2>&1 || true
"$bin" -i -n empty </dev/null >/dev/null 2>&1 || true
[ -s base.bas ] && [ -s empty.bas ] || { echo "the initialisation runs dumped no image" >&2; exit 1; }
"$bin" -n '&base' job </dev/null >load.out 2>&1 || true
grep -q loaded load.out || { echo "the image does not load:" >&2; cat load.out >&2; exit 1; }

echo "base: $defs definitions ($(wc -c <base.zv) bytes of source), best of $repeats runs"
best "initialisation run with dump" "$bin" -i -n base
best "initialisation run without dump" "$bin" -i -n nodump
best "normal run loading the base image" "$bin" -n '&base' job
best "normal run loading the primitives-only image" "$bin" -n '&empty' job
printf '%-44s %8d bytes\n' "image of the base" "$(wc -c <base.bas)"
printf '%-44s %8d bytes\n' "image of the primitives only" "$(wc -c <empty.bas)"
# In the process: the whole load of the base image, and its structural check alone.
loader=$(dirname "$bin")/image_load_bench
if [ -x "$loader" ]; then
  ZV_IMAGE=$PWD/base.bas "$loader" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    2>/dev/null | grep '_mean' || true
fi
