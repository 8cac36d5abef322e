# Sourced by the bench scripts after `set -eu`: takes the interpreter from the first argument
# (default: the build tree's), makes its path absolute, and moves into a fresh work directory
# that is removed on exit. Also holds name(), the letters-only names of generated programs.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${1:-$here/build/zorvant}
[ -x "$bin" ] || { echo "no interpreter at $bin (build it first)" >&2; exit 2; }
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# name PREFIX N: PREFIX + N in base 26 written with letters (a digit would end the name or
# start a subscript).
name() {
  local n=$2 s=""
  while :; do s=$(printf "\\$(printf %o $((97 + n % 26)))")$s; n=$((n / 26)); [ $n -gt 0 ] || break; done
  echo "$1$s"
}

# best_ms NAME: the best wall time, in milliseconds, of $repeats initialisation runs of NAME.zv
# in batch mode; a run that fails ends the script.
best_ms() {
  local best="" t0 t1 ms
  for ((r = 0; r < repeats; r++)); do
    t0=$(date +%s%N)
    "$bin" -i -b "$1" </dev/null >/dev/null 2>&1 || { echo "$1 failed" >&2; exit 1; }
    t1=$(date +%s%N)
    ms=$(((t1 - t0) / 1000000))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}
