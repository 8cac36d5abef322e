#!/usr/bin/env bash
# The whole outline-font chain of the demo font, both weights, as scripts/demo.sh runs it: the
# interpreter draws each weight in the outline mode (an em of 1800 pixels), then `zvread otf`
# traces each glyph file and has fontmake compile the .otf and the .ttf, the two weights at
# once (one process each, so two cores are used), and `zvread html` writes the specimen page.
# Prints the wall time of each part and of the whole, the best of the repeats, and the
# processor time of the interpreter's two runs (mean over the repeats).
# Goals: the whole chain under 5 s of wall time on two cores; the interpreter's part under
# 100 ms.
# usage: bench/outline_fonts.sh [path/to/zorvant] [repeats]
set -eu
. "$(dirname "$0")/lib.sh"
repeats=${2:-5}
zvread=$(dirname "$bin")/zvread
[ -x "$zvread" ] || { echo "no zvread beside $bin" >&2; exit 2; }
export DIZORIV=$here/examples
now_ms() { echo $(($(date +%s%N) / 1000000)); }

best_draw="" best_fonts="" best_page="" best_all="" cpu_sum=0
for ((r = 0; r < repeats; r++)); do
  rm -rf run && mkdir run && cd run
  t0=$(now_ms)
  /usr/bin/time -f "%U %S" -o cpu.txt bash -c '
    for weight in regular bold; do
      "$0" -b "\\output_mode := outline_mode; input demo_$weight" </dev/null >/dev/null 2>&1 || exit 1
    done' "$bin" || { echo "the outline runs failed" >&2; exit 1; }
  t1=$(now_ms)
  pids=()
  for weight in regular bold; do
    "$zvread" otf demo_$weight.*gl demo_$weight.zfm -o demo_$weight.otf &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || { echo "zvread otf failed" >&2; exit 1; }; done
  t2=$(now_ms)
  "$zvread" html demo_regular.otf demo_regular.zfm demo_bold.otf demo_bold.zfm -o specimen.html
  t3=$(now_ms)
  read -r user sys <cpu.txt
  cpu_sum=$(awk -v a="$cpu_sum" -v u="$user" -v s="$sys" 'BEGIN { print a + (u + s) * 1000 }')
  for v in "draw $((t1 - t0))" "fonts $((t2 - t1))" "page $((t3 - t2))" "all $((t3 - t0))"; do
    set -- $v
    eval "b=\${best_$1}"
    if [ -z "$b" ] || [ "$2" -lt "$b" ]; then eval "best_$1=$2"; fi
  done
  cd ..
done
echo "outline fonts, both weights (best of $repeats, $(nproc) cores):"
echo "  interpreter, two runs in the outline mode: $best_draw ms wall," \
  "$(awk -v s="$cpu_sum" -v n="$repeats" 'BEGIN { printf "%.0f", s / n }') ms processor time"
echo "  zvread otf, both weights at once (trace, UFO, fontmake .otf and .ttf): $best_fonts ms"
echo "  zvread html: $best_page ms"
echo "  the whole chain: $best_all ms"
ls -l run/*.otf run/*.ttf run/*gl | awk '{ print "  " $NF, $5, "bytes" }'
