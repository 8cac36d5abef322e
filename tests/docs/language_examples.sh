#!/usr/bin/env bash
# Runs every example of docs/language.md and compares what it prints with the page.
# Usage: language_examples.sh BIN ZVREAD DOC WORK_DIR [--pictures DIR]
#
# The page holds three kinds of example:
# - A table row  | name | meaning | `example` | `shown` |  runs its example as a program of its
#   own on the standard base; the values that its show statements print, joined by ", ", must
#   equal the last cell, and the run must end without errors (library_examples.sh runs them).
# - A fenced block marked ```zv is a program. It is followed by a block marked ```out, and may
#   have a block marked ```replies between the two. The program runs from a file example.zv in a
#   fresh directory, in nonstop mode, or with the replies typed at the terminal when there are
#   any. What it writes to the transcript, from the end of the first line it read up to the
#   program's end, must equal the ```out block.
# - A block marked ```zv file=NAME is a file, written into the directory of the next ```console
#   block. In a console block, each line "$ COMMAND" is run by bash in a fresh directory in which
#   build/ stands for the build tree (so the commands run as printed from the clone), and the
#   lines after it up to the next command are what it must print (standard output and error).
# Trailing blanks are ignored, and a date stamp of a glyph file (2027.01.04:0255) matches any
# other. With --pictures DIR, every PNG file that the console blocks write into a folder named
# docs/ is copied into DIR: that is how the pictures of the page are made. With ZV_UPDATE=1 the
# out and console blocks of the page are rewritten with what the runs printed (table rows are
# only compared): look at the change before you keep it.
set -u
bin=$1 zvread=$2 doc=$3 work=$4
pictures=""
[ "${5:-}" = --pictures ] && pictures=$6
rm -rf "$work" && mkdir -p "$work/blocks"
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
build=$(dirname "$bin")
zvread_dir=$(cd "$(dirname "$zvread")" && pwd)
if [ "$zvread_dir" != "$build" ]; then
  echo "zorvant and zvread must be in the same build directory"
  exit 1
fi
count=0 failed=0

fail() {  # example text, expected file, actual file
  failed=$((failed + 1))
  echo "--- example $count: $1"
  diff -u "$2" "$3" | sed 's/^/    /' | head -40
}

# Strips trailing blanks and blank lines at the end.
strip() {
  sed -E 's/[ \t]+$//' "$1" | awk '{ lines[NR] = $0 } END { n = NR;
    while (n > 0 && lines[n] == "") n--; for (i = 1; i <= n; i++) print lines[i] }'
}
# The same, with date stamps masked.
normalise() {
  strip "$1" | sed -E 's/[0-9]{4}\.[0-9]{2}\.[0-9]{2}:[0-9]{4}/DATE/g'
}

# Splits the fenced blocks into files blocks/NNN.KIND (KIND zv, out, replies, console, or
# file=NAME), numbered in page order.
awk -v dir="$work/blocks" '
  /^```/ && !inside { kind = substr($0, 4); sub(/^zv file=/, "file=", kind); n++; inside = 1;
    name = sprintf("%s/%03d.%s", dir, n, kind == "" ? "plain" : kind); printf "" >name; next }
  /^```$/ && inside { inside = 0; close(name); next }
  inside { print >name }' "$doc"

# Runs program file blocks/N.zv with optional replies; writes the transcript part to $2.
run_program() {
  local program=$1 out=$2 replies=$3 dir
  dir=$work/$count
  mkdir -p "$dir"
  { cat "$program"; printf 'message "(end of example)";\nend\n'; } >"$dir/example.zv"
  if [ -n "$replies" ]; then
    (cd "$dir" && env -u ZVOPT -u BZVBAS -u DIZORIV -u OSTRADRV timeout 60 "$bin" example \
      <"$replies" >terminal.out 2>&1)
  else
    (cd "$dir" && env -u ZVOPT -u BZVBAS -u DIZORIV -u OSTRADRV timeout 60 "$bin" -n example \
      </dev/null >terminal.out 2>&1)
  fi
  # From the line after "**example", without the "(example.zv" that opens it, up to the marker.
  awk 'started && /^\(end of example\)/ { exit }
    started == 1 { sub(/^\(example\.zv ?/, ""); started = 2; if ($0 == "") next }
    started { print }
    /^\*\*example/ { started = 1 }' "$dir/example.log" >"$out" 2>/dev/null
}

# Runs the commands of a console block in a fresh directory with the files given before it.
run_console() {
  local block=$1 dir=$work/$count
  mkdir -p "$dir/run/docs" && ln -s "$build" "$dir/run/build"
  [ -d "$work/files" ] && cp -r "$work/files/." "$dir/run/"
  : >"$dir/expected"; : >"$dir/actual"
  while IFS= read -r line; do
    if [ "${line#\$ }" != "$line" ]; then
      printf '%s\n' "$line" >>"$dir/actual"
      (cd "$dir/run" && env -u ZVOPT -u BZVBAS -u DIZORIV -u OSTRADRV timeout 60 \
        bash -c "${line#\$ }" </dev/null >>"$dir/actual" 2>&1)
    fi
    printf '%s\n' "$line" >>"$dir/expected"
  done <"$block"
  if [ -n "$pictures" ]; then
    for png in "$dir/run/docs/"*.png; do
      [ -f "$png" ] && mkdir -p "$pictures" && cp "$png" "$pictures/"
    done
  fi
  rm -rf "$work/files"
}

# The table rows: the runner of docs/library.md's examples, which reads rows of this form.
table_log=$work/table.out
bash "$(dirname "$0")/library_examples.sh" "$bin" "$doc" "$work/table" >"$table_log" 2>&1
table_status=$?
grep -v ' examples, .* failed$' "$table_log"
count=$(sed -n 's/^\([0-9]*\) examples, \([0-9]*\) failed$/\1/p' "$table_log")
failed=$(sed -n 's/^\([0-9]*\) examples, \([0-9]*\) failed$/\2/p' "$table_log")
if [ -z "$count" ] || [ -z "$failed" ]; then
  echo "the table rows did not run"; exit 1
fi
[ "$table_status" -ne 0 ] && [ "$failed" -eq 0 ] && failed=1

pending_zv="" pending_replies=""
for block in "$work"/blocks/*; do
  kind=${block##*/}; kind=${kind#*.}
  case $kind in
    zv)
      pending_zv=$block pending_replies="" ;;
    replies)
      pending_replies=$block ;;
    out)
      if [ -z "$pending_zv" ]; then
        echo "an out block without a program before it: $block"; exit 1
      fi
      count=$((count + 1))
      run_program "$pending_zv" "$work/$count.actual" "$pending_replies"
      normalise "$block" >"$work/$count.expected"
      normalise "$work/$count.actual" >"$work/$count.shown"
      strip "$work/$count.actual" >"$block.new"
      if ! cmp -s "$work/$count.expected" "$work/$count.shown"; then
        fail "$(head -1 "$pending_zv")" "$work/$count.expected" "$work/$count.shown"
      fi
      pending_zv="" pending_replies="" ;;
    file=*)
      mkdir -p "$work/files" && cp "$block" "$work/files/${kind#file=}" ;;
    console)
      count=$((count + 1))
      run_console "$block"
      normalise "$work/$count/expected" >"$work/$count/expected.n"
      normalise "$work/$count/actual" >"$work/$count/actual.n"
      strip "$work/$count/actual" >"$block.new"
      if ! cmp -s "$work/$count/expected.n" "$work/$count/actual.n"; then
        fail "$(grep -m1 '^\$ ' "$block")" "$work/$count/expected.n" "$work/$count/actual.n"
      fi ;;
  esac
  if [ -n "$pending_zv" ] && [ "$kind" != zv ] && [ "$kind" != replies ]; then
    echo "a program without its out block: $pending_zv"; exit 1
  fi
done
[ -n "$pending_zv" ] && { echo "a program without its out block: $pending_zv"; exit 1; }

if [ "${ZV_UPDATE:-0}" = 1 ]; then
  # Each fenced block with a .new file is replaced by it, in page order.
  awk -v dir="$work/blocks" '
    /^```/ && !inside { n++; inside = 1; print; new = sprintf("%s/%03d.", dir, n);
      cmd = "ls " new "*.new 2>/dev/null"; file = ""; cmd | getline file; close(cmd);
      if (file != "") { while ((getline line <file) > 0) print line; close(file); skip = 1 }
      next }
    /^```$/ && inside { inside = 0; skip = 0; print; next }
    !skip { print }' "$doc" >"$work/page.new" && cp "$work/page.new" "$doc"
  echo "rewrote the out and console blocks of $doc"
fi
echo "$count examples, $failed failed"
[ "$count" -gt 0 ] && [ "$failed" -eq 0 ]
