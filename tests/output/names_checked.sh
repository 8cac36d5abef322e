#!/usr/bin/env bash
# After closing an output file the run checks that its name still leads to the file written.
# The run is held at a terminal read while the test takes its files away; the line it reads
# lets it finish. A folder removed under the run: the transcript (written in place) and the glyph file
# (renamed into place at the end) are both reported, and the exit code is 2. A transcript whose
# name another file has taken: reported, exit code 2. usage: names_checked.sh zorvant work-dir
set -u
bin=$1 work=$2
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
fail=0

# held_run DIR ACTION: runs job.zv in DIR, does ACTION (a command run in $work) while the run
# waits for a terminal line, then sends one; leaves the exit code in $status.
held_run() {
  local dir=$1 action=$2
  rm -f in.fifo && mkfifo in.fifo
  (cd "$dir" && exec env -u ZVOPT -u BZVBAS -u DIZORIV timeout 60 "$bin" -i job) \
    <in.fifo >out.txt 2>err.txt &
  local pid=$!
  exec 3>in.fifo
  local k
  for ((k = 0; k < 200; ++k)); do grep -q '^pause' out.txt && break; sleep 0.05; done
  grep -q '^pause' out.txt || { echo "$dir: the run did not reach its terminal read"; cat out.txt err.txt; fail=1; }
  eval "$action"
  echo go >&3
  exec 3>&-
  wait "$pid"
  status=$?
}
# expect LABEL FILE REASON: the run failed and reported FILE once with REASON.
expect() {
  if ((status != 2)); then echo "$1: exit code $status, expected 2"; fail=1; fi
  [ "$(grep -c "Cannot write the file \`$2': $3." err.txt)" = 1 ] ||
    { echo "$1: $2 is not reported once:"; cat err.txt; fail=1; }
}
program='picture q;  q := empty_picture;
glyph_code := 65;  ship q;
message "pause";  message read_line;
end'

mkdir gone && printf '%s\n' "$program" >gone/job.zv
held_run gone 'rm -rf gone'
expect "folder removed" job.log "its name no longer leads to the file written"
expect "folder removed" job.gl "No such file or directory"
grep -q 'written on' out.txt && { echo "folder removed: a file is reported as written"; fail=1; }

mkdir taken && printf '%s\n' "$program" >taken/job.zv
held_run taken 'mv taken/job.log taken/job.old && echo other >taken/job.log'
expect "name taken" job.log "its name no longer leads to the file written"
[ "$(cat taken/job.log)" = other ] || { echo "name taken: the other file was touched"; fail=1; }
grep -q 'Glyph file written on job.gl' out.txt || { echo "name taken: the glyph file is missing"; fail=1; }
exit $fail
