#!/usr/bin/env bash
# Runs the README's commands as a reader would type them in the clone after the two set-up
# commands: every indented command line that calls build/zorvant or build/zvread, sets a shell
# variable, or runs a command group in parentheses, in the README's order and in one shell, in
# a copy of the clone whose build/ holds the programs under test and the demo files that
# scripts/demo.sh makes there. The set-up commands themselves (bash scripts/...), the build and
# install commands (cmake ...) and the benchmarks are left out: other tests cover them.
# Usage: readme_commands.sh ZORVANT ZVREAD SOURCE_DIR WORK_DIR
set -u
zorvant=$1 zvread=$2 src=$3 work=$4
rm -rf "$work" && mkdir -p "$work/clone/build" "$work/home"
clone=$work/clone
cp "$src/README.md" "$clone/" && cp -r "$src/examples" "$clone/"
ln -s "$zorvant" "$clone/build/zorvant" && ln -s "$zvread" "$clone/build/zvread"

# The demo files that scripts/demo.sh leaves in build/demo, made the same way.
demo() {  # demo DIR FIRST_LINE
  mkdir -p "$clone/build/demo/$1"
  (cd "$clone/build/demo/$1" && env -u ZVOPT -u BZVBAS -u OSTRADRV DIZORIV="$clone/examples" \
    timeout 60 "$zorvant" -n "$2" </dev/null >run.out 2>&1) || { echo "--- the demo run $1 failed"; exit 1; }
}
for weight in regular bold; do
  demo "$weight" "demo_$weight"
  "$zvread" bdf "$clone/build/demo/$weight/demo_$weight.300gl" "$clone/build/demo/$weight/demo_$weight.zfm" \
    -o "$clone/build/demo/$weight/demo_$weight.bdf" || exit 1
done
demo waterfall/100 '\resolution := 100; input demo_regular'

# The command lines: indented by four blanks, starting with a call of the programs under test, a
# variable's assignment or a parenthesised group; the comment after a command is dropped.
grep -E '^    (build/zorvant |build/zvread |[a-z]+=|\()' "$clone/README.md" \
  | sed 's/^    //; s/[[:space:]][[:space:]]*#.*$//' >"$work/commands"
count=$(wc -l <"$work/commands")
{
  echo 'failed=0'
  while IFS= read -r line; do
    printf '%s </dev/null >>"$WORK/out" 2>&1 ||\n  { echo "--- failed: %s"; failed=$((failed + 1)); }\n' \
      "$line" "$(printf '%s' "$line" | sed 's/[\\"$`]/\\&/g')"
  done <"$work/commands"
  echo 'exit "$failed"'
} >"$work/commands.sh"
(cd "$clone" && env -i PATH="$PATH" HOME="$work/home" WORK="$work" bash "$work/commands.sh")
status=$?
[ "$status" -ne 0 ] && tail -20 "$work/out"
echo "$count README commands, $status failed"
[ "$count" -ge 10 ] && [ "$status" -eq 0 ]
