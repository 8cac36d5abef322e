#!/usr/bin/env bash
# Xlib is loaded only when a window opens: the interpreter does not name it among the libraries
# the system loads at its start, and runs that show pictures on the PNG screen or in trace lines
# (and a run that shows none, with DISPLAY set) never load it; the window itself is tested by
# the display.x11 cases.
# Usage: xlib_only_for_windows.sh ZORVANT WORK
set -u
bin=$1 work=$2
dir=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work" && cp "$dir/square_with_hole.zv" "$work/" && cd "$work" || exit 2
fail=0
if readelf -d "$bin" | grep -q 'NEEDED.*libX11'; then
  echo "--- $bin is linked with libX11"; fail=1
fi
clean_env="env -u ZVOPT -u BZVBAS -u DIZORIV -u OSTRADRV -u DISPLAY -u ZVSCREEN"
# run LABEL ARGS...: the libraries loaded, as the dynamic loader lists them
run() {
  local label=$1; shift
  $clean_env LD_DEBUG=libs LD_DEBUG_OUTPUT="$work/$label" timeout 60 "$@" >/dev/null 2>&1 ||
    { echo "--- the $label run failed"; fail=1; }
  if cat "$work/$label".* 2>/dev/null | grep -q 'libX11'; then echo "--- the $label run loaded libX11"; fail=1; fi
}
run png "$bin" -b '\ input square_with_hole; end'
run trap "$bin" -trap -b '\ input square_with_hole; end'
run no_window env DISPLAY=:99 "$bin" -b '\ end'
exit $fail
