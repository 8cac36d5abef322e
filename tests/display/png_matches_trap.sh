#!/usr/bin/env bash
# The PNG screen shows what the trace lines paint: tests/display/NAME.zv is run once with -trap
# and once without DISPLAY; the PNG's ink, the trace replayed on the same screen, and the
# expected runs NAME.runs beside the program must all agree.
# Usage: png_matches_trap.sh ZORVANT SCREEN_PIXELS WORK NAME
set -u
bin=$1 tool=$2 work=$3 name=$4
dir=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work/trap" "$work/png" || exit 2
for d in trap png; do cp "$dir/$name.zv" "$work/$d/"; done
clean_env="env -u ZVOPT -u BZVBAS -u DIZORIV -u OSTRADRV -u DISPLAY -u ZVSCREEN"
(cd "$work/trap" && $clean_env timeout 60 "$bin" -trap -b "\\ input $name; end" >/dev/null) || exit 2
(cd "$work/png" && $clean_env timeout 60 "$bin" -b "\\ input $name; end" >/dev/null) || exit 2
awk -v W=640 -v H=480 -f "$dir/trap_runs.awk" "$work/trap/$name.log" >"$work/trap.runs"
"$tool" png "$work/png/$name.screen.png" >"$work/png.runs" || exit 1
fail=0
if ! cmp -s "$dir/$name.runs" "$work/trap.runs"; then
  echo "--- the trace paints other runs than $name.runs:"; diff "$dir/$name.runs" "$work/trap.runs" | head -20; fail=1
fi
if ! cmp -s "$work/trap.runs" "$work/png.runs"; then
  echo "--- the PNG differs from the trace:"; diff "$work/trap.runs" "$work/png.runs" | head -20; fail=1
fi
exit $fail
