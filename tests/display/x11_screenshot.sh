#!/usr/bin/env bash
# A window on a virtual X server shows what the program displayed: tests/display/NAME.zv runs
# with DISPLAY set to a fresh Xvfb and waits at the terminal prompt afterwards; the window's
# pixels, captured from another client, must give the runs of NAME.runs, also after the window
# was unmapped and mapped again while the run waits (the repaint comes from the run's kept copy
# of the screen). Then the run is ended through its terminal. Skips (exit 77) when Xvfb is missing or cannot start.
# Usage: x11_screenshot.sh ZORVANT SCREEN_PIXELS WORK NAME
set -u
bin=$1 tool=$2 work=$3 name=$4
dir=$(cd "$(dirname "$0")" && pwd)
if ! command -v Xvfb >/dev/null; then echo "SKIP: Xvfb is not installed (bash scripts/deps.sh)"; exit 77; fi
rm -rf "$work" && mkdir -p "$work" || exit 2
cp "$dir/$name.zv" "$work/"
cd "$work" || exit 2
Xvfb -displayfd 5 -screen 0 800x600x24 -nolisten tcp 5>display.number 2>xvfb.err &
xvfb=$!
for _ in $(seq 100); do [ -s display.number ] && break; sleep 0.1; done
if [ ! -s display.number ]; then
  kill "$xvfb" 2>/dev/null; echo "SKIP: Xvfb did not start: $(head -3 xvfb.err)"; exit 77
fi
display=":$(head -1 display.number)"
mkfifo terminal
env -u ZVOPT -u BZVBAS -u DIZORIV -u OSTRADRV -u ZVSCREEN DISPLAY="$display" \
  timeout 60 "$bin" "$name" <terminal >run.out 2>&1 &
run=$!
exec 4>terminal
DISPLAY="$display" "$tool" x11 "$dir/$name.runs" 20 expose >captured.runs
status=$?
echo end >&4
exec 4>&-
wait "$run"
run_status=$?
kill "$xvfb"; wait "$xvfb" 2>/dev/null
if [ $status != 0 ]; then
  echo "--- the window shows other runs than $name.runs:"; diff "$dir/$name.runs" captured.runs | head -20
  cat run.out | head -20
  exit 1
fi
if [ $run_status != 0 ]; then echo "--- the run ended with $run_status:"; head -20 run.out; exit 1; fi
exit 0
