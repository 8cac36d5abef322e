#!/usr/bin/env bash
# zvread bdf on the demo font: FreeType reads each weight's BDF file with the family and the
# weight that the job names (demo_regular: Demo, Regular; demo_bold: Demo, Bold, and bold); a
# damaged or empty metric file is refused with the problems that `zvread list` reports for it,
# a non-zero exit status and no BDF file.
# Usage: zvread_bdf.sh ZORVANT ZVREAD BDF_NAMES EXAMPLES_DIR WORK_DIR
set -u
zorvant=$1 zvread=$2 bdf_names=$3 examples=$4 work=$5
rm -rf "$work" && mkdir -p "$work"
failed=0
fail() { echo "--- $*"; failed=1; }

for weight in regular bold; do
  job=demo_$weight
  (cd "$work" && env -u ZVOPT -u BZVBAS -u OSTRADRV DIZORIV="$examples" timeout 60 "$zorvant" -n "$job" \
    </dev/null >"$job.out" 2>&1) || fail "the run of $job ended with exit code $?"
  "$zvread" bdf "$work/$job.300gl" "$work/$job.zfm" -o "$work/$job.bdf" || fail "zvread bdf $job: exit code $?"
done
names=$("$bdf_names" "$work/demo_regular.bdf" "$work/demo_bold.bdf" | cut -d'|' -f1-4)
expected='Demo|Regular|Regular|not bold
Demo|Bold|Bold|bold'
[ "$names" = "$expected" ] || fail "FreeType names the BDF files
$names
where it should say
$expected"

# refused FILE: zvread bdf refuses the metric file FILE with the report of zvread list
refused() {
  rm -f "$work/refused.bdf"
  "$zvread" bdf "$work/demo_regular.300gl" "$1" -o "$work/refused.bdf" 2>"$work/err"
  local status=$?
  "$zvread" list "$1" | grep '^problem at ' >"$work/list.problems"
  grep '^problem at ' "$work/err" >"$work/bdf.problems"
  [ "$status" -eq 1 ] || fail "zvread bdf with the metric file $1: exit code $status, expected 1"
  [ -s "$work/list.problems" ] && cmp -s "$work/list.problems" "$work/bdf.problems" ||
    fail "zvread bdf reports $1 otherwise than zvread list: $(diff "$work/list.problems" "$work/bdf.problems")"
  grep -q "^zvread: $1 is not a sound metric file; no BDF written$" "$work/err" ||
    fail "zvread bdf does not say that it refused $1: $(cat "$work/err")"
  [ ! -e "$work/refused.bdf" ] || fail "zvread bdf wrote a BDF file with the metric file $1"
}
: >"$work/empty.zfm"
refused "$work/empty.zfm"
head -c 100 "$work/demo_regular.zfm" >"$work/cut.zfm"
refused "$work/cut.zfm"
cp "$work/demo_regular.zfm" "$work/damaged.zfm"
printf '\377' | dd of="$work/damaged.zfm" bs=1 seek=5 conv=notrunc status=none  # bc > ec
refused "$work/damaged.zfm"

[ "$failed" -eq 0 ] && echo "zvread bdf names both weights and refuses damaged metric files"
exit "$failed"
