#!/usr/bin/env bash
# The whole demo font through the real interpreter: the regular and the bold weight of
# examples/ at 300 pixels per inch, each run loading the standard base and writing its glyph
# and metric files. Prints the processor time (user + system) of the two runs together, a mean
# over the repeats, and the larger of their peak resident sizes (from /usr/bin/time).
# Goal: under 100 ms and under 16 MB for both weights.
# usage: bench/demo_font.sh [path/to/zorvant] [repeats]
set -eu
. "$(dirname "$0")/lib.sh"
repeats=${2:-20}
export DIZORIV=$here/examples
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time" >&2; exit 2; }

peak_kb=0
for weight in regular bold; do
  /usr/bin/time -f "%M" -o peak.txt "$bin" -b demo_$weight </dev/null >/dev/null 2>&1 ||
    { echo "the $weight run failed" >&2; exit 1; }
  kb=$(cat peak.txt)
  ((kb > peak_kb)) && peak_kb=$kb
done
# Processor time counts in ticks of 10 ms, so it is taken over all the repeats at once (the
# children's user and system time of one shell) and divided.
export bin repeats
/usr/bin/time -f "%U %S %e" -o times.txt bash -c '
  for ((r = 0; r < repeats; r++)); do
    for weight in regular bold; do "$bin" -b demo_$weight </dev/null >/dev/null 2>&1; done
  done'
read -r user sys wall <times.txt
cpu_ms=$(awk -v u="$user" -v s="$sys" -v n="$repeats" 'BEGIN { printf "%.1f", (u + s) * 1000 / n }')
wall_ms=$(awk -v w="$wall" -v n="$repeats" 'BEGIN { printf "%.1f", w * 1000 / n }')
echo "demo font, both weights at 300 ppi: processor time $cpu_ms ms, wall time $wall_ms ms" \
  "per pair of runs (mean of $repeats), peak memory $((peak_kb / 1024)) MB ($peak_kb kB)"
ls -l demo_regular.300gl demo_bold.300gl demo_regular.zfm demo_bold.zfm | awk '{ print "  " $NF, $5, "bytes" }'
