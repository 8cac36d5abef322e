#!/usr/bin/env bash
# cmake --install into a scratch prefix gives a program that runs from any directory with no
# environment set: it finds its pool file and standard base in ../share/zorvant, also after the
# installation has been moved elsewhere. --help and --version answer and exit 0.
# usage: installed_copy.sh build-directory work-directory
set -u
build=$1 work=$2
rm -rf "$work" && mkdir -p "$work/elsewhere" || exit 2
cmake --install "$build" --prefix "$work/prefix" >/dev/null || { echo "install failed"; exit 1; }
fail=0
for f in bin/zorvant share/zorvant/zv.poo share/zorvant/cardo.bas share/zorvant/cardo.zv; do
  [ -f "$work/prefix/$f" ] || { echo "not installed: $f"; fail=1; }
done
# The companion tool comes along when the build made it (it needs libpng).
if [ -x "$build/zvread" ] && [ ! -x "$work/prefix/bin/zvread" ]; then
  echo "not installed: bin/zvread"; fail=1
fi
mv "$work/prefix" "$work/moved"
cd "$work/elsewhere" || exit 2
bin=$work/moved/bin/zorvant
# run WANT ARGS...: runs the program with an empty environment and looks for WANT.
run() {
  local want=$1
  shift
  env -i "$bin" "$@" </dev/null >out.txt 2>&1
  local status=$?
  if [ "$status" != 0 ] || ! grep -q "$want" out.txt; then
    echo "zorvant $*: exit code $status, output:"; cat out.txt; fail=1
  fi
}
# A file that exists only in the moved installation's data directory is found there.
printf 'message "found beside the program";\nend\n' >"$work/moved/share/zorvant/zv_probe.zv"
run 'found beside the program' zv_probe
run '>> (3,4)' '\ x1=3; y1=4; show z1; end'  # the standard base, with its point shorthand
run 'from the pool' -i '\ message "from the pool"; end'
run 'Usage: zorvant' --help
run '^This is ZORVANT' --version
exit $fail
