#!/usr/bin/env bash
# A standard output whose reader has gone (a pipe into head that has closed) does not end the
# run: the failed writes are reported once as a failure of the standard output, the exit code is
# 2, and the glyph, metric and transcript files are finished as in a run to a file. The pipe has
# no reader from the start (a fifo opened for writing while a reader held it, then the reader
# closed), and SIGPIPE has its default action, as under a shell. usage: broken_pipe.sh zorvant dir
set -u
bin=$1 work=$2
env --default-signal=PIPE true 2>/dev/null || { echo "env cannot reset SIGPIPE here: skipped"; exit 0; }
rm -rf "$work" && mkdir -p "$work/pipe" "$work/file" || exit 2
cd "$work" || exit 2
fail=0
program='picture q;  q := empty_picture;  make_metrics := 1;
for k = 1 step 1 until 40: glyph_code := k;  message "glyph";  ship q;  endfor
end'
for d in pipe file; do printf '%s\n' "$program" >"$d/job.zv"; done
run() { env -u ZVOPT -u BZVBAS -u DIZORIV --default-signal=PIPE timeout 60 "$bin" -i -n job </dev/null; }

(cd file && run >out.txt 2>err.txt) || { echo "the run to a file failed"; exit 1; }
mkfifo out.fifo
exec 4<>out.fifo 5>out.fifo 4<&-
(cd pipe && run >&5 2>err.txt)
status=$?
exec 5>&-
if ((status != 2)); then echo "exit code $status, expected 2"; fail=1; fi
[ "$(grep -c "Cannot write the file \`(standard output)': Broken pipe." pipe/err.txt)" = 1 ] ||
  { echo "the broken pipe is not reported once:"; cat pipe/err.txt; fail=1; }
cmp -s pipe/job.zfm file/job.zfm || { echo "the metric file differs"; fail=1; }
[ -s pipe/job.gl ] && [ "$(wc -c <pipe/job.gl)" = "$(wc -c <file/job.gl)" ] ||
  { echo "the glyph file is missing or differs in length"; fail=1; }
tail -1 pipe/job.log | grep -q '^Glyph file written on job.gl (40 glyphs' ||
  { echo "the transcript was not finished:"; tail -3 pipe/job.log; fail=1; }
exit $fail
