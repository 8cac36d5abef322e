#!/usr/bin/env bash
# Runs generated programs through the interpreter and reports their times: a long chain of
# linear equations that stays unknown until the last equation fixes it (every new equation is
# substituted into every dependent variable before it), the same chain solved step by step,
# and many paths whose control points are chosen.
# usage: bench/run_programs.sh [path/to/zorvant] [chain length] [path count] [repeats]
set -eu
. "$(dirname "$0")/lib.sh"
n=${2:-3000}
paths=${3:-2000}
repeats=${4:-3}

# x1 .. xn hang on x0 through x[k] = x[k-1] + 1, so the dependent chain grows to n entries;
# the final equation makes every one of them known.
{
  echo "numeric x[];"
  for ((k = 1; k <= n; k++)); do echo "x$k = x$((k - 1)) + 1;"; done
  echo "x0 = 1;"
  echo "message decimal x$n;"
  echo "end"
} >chain_unknown.zv

# The same chain with x0 known from the start: each equation is solved at once.
{
  echo "numeric x[]; x0 = 1;"
  for ((k = 1; k <= n; k++)); do echo "x$k = x$((k - 1)) + 1;"; done
  echo "message decimal x$n;"
  echo "end"
} >chain_known.zv

# Open and cyclic paths through free knots, with tensions and curls.
{
  echo "delimiters (); path p[];"
  for ((k = 1; k <= paths; k++)); do
    a=$((k % 17)); b=$((k % 23))
    echo "p$k := (0,0)..($a,10)..tension 1.5..(20,$b){curl 2}..(30,5)..(15,-$a)..cycle;"
    echo "p$k := (0,0){curl 1}..(10,$b)..(20,$a)..(30,0)..(40,$b){curl 0};"
  done
  echo "message \"paths done\";"
  echo "end"
} >many_paths.zv

run() {  # run NAME WHAT: the best time of NAME with a description
  printf '%-16s %8d ms   (%s)\n' "$1" "$(best_ms "$1")" "$2"
}
echo "best of $repeats runs of $bin"
run chain_unknown "$n chained equations, solved by the last one"
run chain_known "$n chained equations, each solved at once"
run many_paths "$((2 * paths)) paths, $((11 * paths)) knots"
