#!/usr/bin/env bash
# The screen's libraries are loaded only when they are needed: the interpreter names neither
# Xlib nor libpng among the libraries the system loads at its start; a run that opens no
# window (with DISPLAY set, too) loads neither; runs that show pictures on the PNG screen or in
# trace lines never load Xlib, and the PNG screen loads libpng (the pictures themselves are
# checked by the display.png and display.x11 cases).
# Usage: libraries_on_demand.sh ZORVANT WORK
set -u
bin=$1 work=$2
dir=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work" && cp "$dir/square_with_hole.zv" "$work/" && cd "$work" || exit 2
fail=0
if readelf -d "$bin" | grep -Eq 'NEEDED.*(libX11|libpng)'; then
  echo "--- $bin is linked with $(readelf -d "$bin" | grep -Eo 'lib(X11|png)[^]]*' | tr '\n' ' ')"; fail=1
fi
clean_env="env -u ZVOPT -u BZVBAS -u DIZORIV -u OSTRADRV -u DISPLAY -u ZVSCREEN"
# loaded LABEL: the libraries the run LABEL loaded, as the dynamic loader listed them
loaded() { cat "$work/$1".* 2>/dev/null; }
run() {  # run LABEL ARGS...
  local label=$1; shift
  $clean_env LD_DEBUG=libs LD_DEBUG_OUTPUT="$work/$label" timeout 60 "$@" >/dev/null 2>&1 ||
    { echo "--- the $label run failed"; fail=1; }
}
run png "$bin" -b '\ input square_with_hole; end'
run trap "$bin" -trap -b '\ input square_with_hole; end'
run no_window env DISPLAY=:99 "$bin" -b '\ end'
for label in png trap no_window; do
  if loaded $label | grep -q 'libX11'; then echo "--- the $label run loaded libX11"; fail=1; fi
done
for label in trap no_window; do
  if loaded $label | grep -q 'libpng'; then echo "--- the $label run loaded libpng"; fail=1; fi
done
if ! loaded png | grep -q 'libpng'; then echo "--- the PNG screen run did not load libpng"; fail=1; fi
exit $fail
