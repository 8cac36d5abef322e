#!/usr/bin/env bash
# Runs one end-to-end case: tests/e2e/cases/NAME.zv is run by the real binary in a fresh work
# directory, and its terminal output and transcript are compared with NAME.out and NAME.log
# beside it (the transcript's first line, which carries the date and time, is masked).
# Optional files: NAME.args (the arguments, default "-i -n NAME"), NAME.stdin (terminal input,
# default none), NAME.status (expected exit code, default 0), NAME.files (further output files
# to compare, one per line, each with an expected copy NAME.<file> beside the case),
# NAME.before.args (a first run in the same directory, e.g. an initialisation run that dumps a
# memory image, whose terminal output is compared with NAME.before.out; its input is
# NAME.before.stdin or nothing), NAME.prepare.sh (a bash script run in the work directory after
# the first run and before the main one, e.g. to damage the image the first run dumped),
# NAME.after.sh (a bash script run in the work directory after the main run, with ZVREAD naming
# the companion reader beside the interpreter; its output is compared with NAME.after.out).
# With ZV_UPDATE=1 the expected files are written instead of compared.
set -u
bin=$1 case=$2 work_root=$3
dir=$(dirname "$case")
name=$(basename "$case" .zv)
work=$work_root/$name
rm -rf "$work" && mkdir -p "$work"
cp "$case" "$work/"
for extra in "$dir/$name".inc.*; do [ -e "$extra" ] && cp "$extra" "$work/${extra##*.inc.}"; done
cd "$work" || exit 2
args="-i -n $name"
[ -f "$dir/$name.args" ] && args=$(cat "$dir/$name.args")
stdin=/dev/null
[ -f "$dir/$name.stdin" ] && stdin="$dir/$name.stdin"
want_status=0
[ -f "$dir/$name.status" ] && want_status=$(cat "$dir/$name.status")
fail=0
compare() {  # compare ACTUAL EXPECTED
  if [ "${ZV_UPDATE:-0}" = 1 ]; then cp "$1" "$2"; return; fi
  if ! cmp -s "$1" "$2"; then
    echo "--- $2 differs:"; diff "$2" "$1" | head -40; fail=1
  fi
}
if [ -f "$dir/$name.before.args" ]; then
  before_stdin=/dev/null
  [ -f "$dir/$name.before.stdin" ] && before_stdin="$dir/$name.before.stdin"
  # shellcheck disable=SC2046
  env -u ZVOPT -u BZVBAS -u DIZORIV -u OSTRADRV -u DISPLAY -u ZVSCREEN timeout 60 "$bin" $(cat "$dir/$name.before.args") \
    <"$before_stdin" >"$name.before.out" 2>&1
  compare "$name.before.out" "$dir/$name.before.out"
fi
if [ -f "$dir/$name.prepare.sh" ] && ! bash "$dir/$name.prepare.sh"; then
  echo "--- $name.prepare.sh failed"; fail=1
fi
# shellcheck disable=SC2086
env -u ZVOPT -u BZVBAS -u DIZORIV -u OSTRADRV -u DISPLAY -u ZVSCREEN timeout 60 "$bin" $args <"$stdin" >"$name.out" 2>&1
status=$?
log=$name.log
[ -f "$log" ] || log=zvjob.log
if [ -f "$log" ]; then sed '1s/.*/(first line masked)/' "$log" >"$name.log.masked"; else : >"$name.log.masked"; fi

compare "$name.out" "$dir/$name.out"
compare "$name.log.masked" "$dir/$name.log"
if [ -f "$dir/$name.files" ]; then
  while read -r f; do [ -n "$f" ] && compare "$f" "$dir/$name.$f"; done <"$dir/$name.files"
fi
if [ -f "$dir/$name.after.sh" ]; then
  ZVREAD=$(dirname "$bin")/zvread bash "$dir/$name.after.sh" >"$name.after.out" 2>&1
  compare "$name.after.out" "$dir/$name.after.out"
fi
if [ "${ZV_UPDATE:-0}" = 1 ]; then echo "$status" >"$dir/$name.status"; [ "$status" = 0 ] && rm -f "$dir/$name.status"; exit 0; fi
if [ "$status" != "$want_status" ]; then echo "exit code $status, expected $want_status"; fail=1; fi
exit $fail
