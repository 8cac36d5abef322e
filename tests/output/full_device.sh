#!/usr/bin/env bash
# Every output file written to a full device (/dev/full) is reported once, with its name and
# the system's reason, on the standard error stream, and the run ends with exit code 2 or more:
# the transcript, a memory image, the standard output and the editor command file. A name that
# leads to a device is written in place and left as it is (keeps_earlier_files.sh shows how a
# regular file is replaced only when complete). usage: full_device.sh path/to/zorvant work-dir
set -u
bin=$1 work=$2
[ -w /dev/full ] || { echo "no /dev/full here: skipped"; exit 0; }
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
fail=0
printf 'message "hello";\nend\n' >job.zv
printf 'message "hello";\ndump\n' >dumper.zv
printf 'message "hello";\nerror_message "edit me";\nend\n' >edit.zv
reason="No space left on device"

# check LABEL WANT-IN-STDERR ARGS...: runs the interpreter (stdout to out.txt) and checks.
check() {
  local label=$1 want=$2
  shift 2
  env -u ZVOPT -u OSTRAED "$bin" "$@" </dev/null >out.txt 2>err.txt
  local status=$?
  if ((status < 2)); then echo "$label: exit code $status, expected 2 or more"; fail=1; fi
  if [ "$(grep -c "Cannot write the file \`$want': $reason." err.txt)" != 1 ]; then
    echo "$label: the failure is not reported once on the standard error:"; cat err.txt; fail=1
  fi
}

ln -s /dev/full job.log
check transcript job.log -i -n job
grep -q 'Transcript written' out.txt && { echo "transcript: reported as written"; fail=1; }
rm -f job.log

ln -s /dev/full dumper.bas
check image dumper.bas -i -n dumper
[ -L dumper.bas ] || { echo "image: the link to the device is gone"; fail=1; }
ls dumper.bas?* >/dev/null 2>&1 && { echo "image: a temporary file was left behind"; fail=1; }
grep -q 'could not be written completely' out.txt || { echo "image: no notice in the output"; fail=1; }

env -u ZVOPT "$bin" -i -n job </dev/null >/dev/full 2>err.txt
status=$?
if ((status < 2)); then echo "standard output: exit code $status, expected 2 or more"; fail=1; fi
if [ "$(grep -c "Cannot write the file \`(standard output)': $reason." err.txt)" != 1 ]; then
  echo "standard output: the failure is not reported once:"; cat err.txt; fail=1
fi

ln -s /dev/full edit.cmd
printf 'E\n' >reply.txt
env -u ZVOPT -u OSTRAED "$bin" -i -a=edit.cmd edit <reply.txt >out.txt 2>err.txt
status=$?
if ((status < 2)); then echo "editor command file: exit code $status"; fail=1; fi
grep -q "Cannot write the file \`edit.cmd': $reason." err.txt ||
  { echo "editor command file: not reported:"; cat err.txt; fail=1; }

# A run whose files all reach the disk reports nothing and exits 0.
env -u ZVOPT "$bin" -i -n job </dev/null >out.txt 2>err.txt || { echo "clean run failed"; fail=1; }
[ -s err.txt ] && { echo "clean run: unexpected report:"; cat err.txt; fail=1; }
exit $fail
