#!/usr/bin/env bash
# zvread given a name it cannot read as a file: a missing file, a directory, a device that never
# ends. Each command ends with exit code 2 and a message naming the file, without a crash and
# without reading forever.
# Usage: zvread_unreadable.sh ZVREAD WORK_DIR
set -u
zvread=$1 work=$2
rm -rf "$work" && mkdir -p "$work/a_directory"
failed=0
# expect MESSAGE COMMAND...: exit code 2 and MESSAGE on the error output
expect() {
  local message=$1
  shift
  timeout 60 "$zvread" "$@" >"$work/out" 2>"$work/err"
  local status=$?
  if [ "$status" -ne 2 ] || [ "$(cat "$work/err")" != "$message" ]; then
    echo "--- zvread $*: exit code $status, error output:"; cat "$work/err"; failed=1
  fi
}
expect "zvread: cannot open $work/missing.72gl: No such file or directory" list "$work/missing.72gl"
expect "zvread: cannot read $work/a_directory: Is a directory" list "$work/a_directory"
expect "zvread: cannot read $work/a_directory: Is a directory" png "$work/a_directory" "$work"
expect "zvread: /dev/zero is larger than 256 MiB" list /dev/zero
printf 'not a glyph file' >"$work/small.72gl"
expect "zvread: cannot read $work/a_directory: Is a directory" bdf "$work/small.72gl" "$work/a_directory"
[ "$failed" -eq 0 ] && echo "zvread refuses what it cannot read"
exit "$failed"
