#!/usr/bin/env bash
# Macro expansion through the whole interpreter: a generated program with many definitions of
# every parameter kind, calls nested through them, loops whose bodies call macros, and
# conditionals chosen by the arguments. Prints the time of each run and the transcript's size.
# usage: bench/macro_programs.sh [path/to/zorvant] [definitions] [loop passes] [repeats]
set -eu
. "$(dirname "$0")/lib.sh"
defs=${2:-1000}
passes=${3:-4000}
repeats=${4:-3}

# Macro names are m + a number written in letters (name, from lib.sh).
{
  echo "delimiters (); numeric total; total := 0;"
  echo "macro add(expr a) = total := total + a; endmacro;"
  for ((k = 0; k < defs; k++)); do
    case $((k % 4)) in
      0) echo "macro $(name m $k)(expr a, b) = if a > b: add(a - b) else: add(b - a) endif endmacro;" ;;
      1) echo "macro $(name m $k)(suffix s)(text t) = add(s + t) endmacro;" ;;
      2) echo "macro $(name m $k) primary p = add(p) endmacro;" ;;
      *) echo "macro $(name m $k) text t = for q = t: add(q) endfor endmacro;" ;;
    esac
  done
  echo "numeric v; v = 1;"
  # Numbers stop below 4096, so a larger pass count is written as a product.
  if ((passes < 4096)); then last=$passes; else last="$((passes / 8)) * 8"; fi
  echo "for i = 1 step 1 until $last:"
  for ((k = 0; k < 8; k++)); do
    j=$(((k * 37) % defs)); j=$((j - j % 4 + k % 4))
    case $((k % 4)) in
      0) echo "  $(name m $j)(i / 1000, 3)" ;;
      1) echo "  $(name m $j)(v)(2)" ;;
      2) echo "  $(name m $j) 1;" ;;
      *) echo "  $(name m $j) 1, 2, 3;" ;;
    esac
  done
  echo "  if total > 1000: total := total - 1000; endif"
  echo "endfor"
  echo "message decimal total;"
  echo "end"
} >macros.zv

echo "program: $defs definitions, $passes loop passes of 8 calls ($(wc -c <macros.zv) bytes)"
for ((r = 0; r < repeats; r++)); do
  start=$(date +%s.%N)
  "$bin" -i -n macros >/dev/null 2>&1 </dev/null || true
  end=$(date +%s.%N)
  printf 'run %d: %.3f s, result %s\n' "$r" "$(echo "$end - $start" | bc)" \
    "$(grep -v '^\(This\|\*\*\|(\)' macros.log | head -1)"
done
