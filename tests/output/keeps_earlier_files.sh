#!/usr/bin/env bash
# A memory image, a glyph file and a metric file replace an earlier file of their name only
# when they are complete: a write that fails half-way (here the file size limit of `ulimit -f`,
# which holds for root as well, with SIGXFSZ ignored so that the write fails with EFBIG) is
# reported, the run ends with exit code 2 or more, the earlier files are left byte for byte, and
# no temporary file stays behind. usage: keeps_earlier_files.sh path/to/zorvant work-directory
set -u
bin=$1 work=$2
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
fail=0

# run LIMIT-IN-KB ARGS...: the interpreter under a file size limit (none for "-").
run() {
  local limit=$1
  shift
  (trap '' XFSZ; [ "$limit" = - ] || ulimit -f "$limit"
   exec env -u ZVOPT -u BZVBAS -u DIZORIV "$bin" "$@" </dev/null >out.txt 2>err.txt)
}
# expect_kept LABEL STATUS REPORT FILE...: the run failed, said so (REPORT, a pattern of its
# output), and every FILE is as saved.
expect_kept() {
  local label=$1 status=$2 report=$3
  shift 3
  if ((status < 2)); then echo "$label: exit code $status, expected 2 or more"; fail=1; fi
  grep -Eq "$report" err.txt out.txt || { echo "$label: the failure is not reported"; cat out.txt err.txt; fail=1; }
  for f in "$@"; do
    cmp -s "$f" "saved.$f" || { echo "$label: $f was not kept"; fail=1; }
  done
  local left
  left=$(ls | grep -Ev '^(saved\.)?job\.(zv|bas|log|gl|zfm)$|^(out|err)\.txt$')
  [ -z "$left" ] || { echo "$label: left behind: $left"; fail=1; }
}

# The image: a first dump, then a larger one of another program that cannot be written whole.
printf 'message "first";\ndump\n' >job.zv
run - -i -n job || { echo "image: the first dump failed"; cat out.txt err.txt; exit 1; }
cp job.bas saved.job.bas
printf 'message "second"; numeric a[], b[], c[];\ndump\n' >job.zv
run 16 -i -n job
expect_kept image $? 'Cannot write the file .job.bas.: File too large' job.bas
grep -q 'could not be written completely; any earlier one is kept' out.txt ||
  { echo "image: no notice in the output"; fail=1; }

# The glyph and metric files: small ones first, then a glyph file and a metric file of more
# than the 1 KB allowed. The glyph file's failed write ends the job; the metric file is still
# made at the end and fails too.
cat >job.zv <<'PROGRAM'
picture q;  q := empty_picture;  make_metrics := 1;
glyph_code := 65;  ship q;
lig_kern "A": "A" kern 1;
end
PROGRAM
run - -i -n job || { echo "glyph and metric files: the first run failed"; cat out.txt err.txt; exit 1; }
cp job.gl saved.job.gl && cp job.zfm saved.job.zfm
cat >job.zv <<'PROGRAM'
delimiters ();
picture q;  q := empty_picture;  make_metrics := 1;
add_to q contour (0,0){curl 1}..{curl 1}(90,0){curl 1}..{curl 1}(90,300){curl 1}..{curl 1}
  (0,300){curl 1}..{curl 1}cycle;
add_to q contour (10,10){curl 1}..{curl 1}(10,290){curl 1}..{curl 1}(80,290){curl 1}..{curl 1}
  (80,10){curl 1}..{curl 1}cycle;
lig_kern "A": for k = 1 step 1 until 300: "A" kern k, endfor "A" kern 0;
glyph_code := 65;  ship q;  ship q;
end
PROGRAM
run 1 -i -n job
status=$?
expect_kept "glyph file" $status 'Could not write the glyph file job.gl' job.gl
expect_kept "metric file" $status 'The metric file could not be written: job.zfm' job.zfm
exit $fail
