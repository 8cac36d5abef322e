#!/usr/bin/env bash
# Runs every example of docs/library.md and compares what it shows with the table.
# A table row of the form  | name | meaning | `example` | `shown` |  is an example: the
# example runs as a program of its own on the standard base (a normal run of BIN in a fresh
# directory), and the values that its show statements print in the transcript, joined by ", ",
# must equal the last cell. A run with errors fails the example too.
# Usage: library_examples.sh BIN DOC WORK_DIR
set -u
bin=$1 doc=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
count=0 failed=0
while IFS= read -r row; do
  example=$(printf '%s\n' "$row" | awk -F' [|] ' '{ print $3 }')
  expected=$(printf '%s\n' "$row" | awk -F' [|] ' '{ print $4 }' | sed 's/ *|$//')
  example=${example#\`}; example=${example%\`}
  expected=${expected#\`}; expected=${expected%\`}
  count=$((count + 1))
  dir=$work/$count
  mkdir -p "$dir"
  printf '%s;\nmessage "(end of example)";\nend\n' "$example" >"$dir/example.zv"
  (cd "$dir" && env -u ZVOPT -u BZVBAS -u DIZORIV -u OSTRADRV timeout 60 "$bin" -n example \
    </dev/null >terminal.out 2>&1)
  status=$?
  shown=$(awk '/^\(end of example\)/ { exit }
    /^>> / { sub(/^>> /, ""); printf "%s%s", (n++ ? ", " : ""), $0 }' "$dir/example.log" 2>/dev/null)
  if [ "$status" -ne 0 ] || [ "$shown" != "$expected" ]; then
    failed=$((failed + 1))
    echo "--- example $count: $example"
    echo "    expected: $expected"
    echo "    shown:    $shown (exit code $status)"
    grep -A3 '^!' "$dir/terminal.out" | head -8 | sed 's/^/    /'
  fi
done < <(grep -E '^\| .* \| `[^`]*` \| `[^`]*` \|$' "$doc")
echo "$count examples, $failed failed"
[ "$count" -gt 0 ] && [ "$failed" -eq 0 ]
