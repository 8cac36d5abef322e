#!/usr/bin/env bash
# Whole runs of the screen display on the PNG screen: a filled 1000 x 1000 picture displayed in
# a window over the whole 640 x 480 screen, then changed in one row and displayed again, N
# times; against the same program without the display statements, so the difference is the
# display's own cost (the redisplays paint one row each; the PNG file is rewritten at most twice
# a second and once at the end).
# usage: bench/display_programs.sh [path/to/zorvant] [redisplays] [repeats]
set -eu
. "$(dirname "$0")/lib.sh"
n=${2:-2000}
repeats=${3:-3}
export ZVSCREEN=png

program() {  # program DISPLAY: the program, with "display" statements when DISPLAY is 1
  echo "picture q; q := empty_picture;"
  echo "add_to q contour (0,0)--(1000,0)--(1000,1000)--(0,1000)--cycle;"
  echo "open_window 0 from (0,0) to (480,640) at (0,1000);"
  [ "$1" = 1 ] && echo "display q in_window 0;"
  echo "for k = 1 step 1 until $n:"
  echo "  add_to q contour (10,700)--(20,700)--(20,701)--(10,701)--cycle;"
  [ "$1" = 1 ] && echo "  display q in_window 0;"
  echo "endfor"
  echo "message \"done\";"
  echo "end"
}
program 1 >shown.zv
program 0 >hidden.zv

run() {  # run NAME: best wall time of $repeats runs, in milliseconds
  local best="" t0 t1 ms
  for ((r = 0; r < repeats; r++)); do
    t0=$(date +%s%N)
    "$bin" -b "$1" </dev/null >/dev/null 2>&1 || { echo "$1 failed" >&2; exit 1; }
    t1=$(date +%s%N)
    ms=$(((t1 - t0) / 1000000))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  printf '%-8s %8d ms   (%s)\n' "$1" "$best" "$2"
  [ "$1" != shown ] || [ -s shown.screen.png ] || { echo "no shown.screen.png" >&2; exit 1; }
}
echo "best of $repeats runs of $bin"
run shown "a 1000 x 1000 picture displayed, then changed and displayed $n times"
run hidden "the same without the display statements"
