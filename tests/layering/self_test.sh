#!/usr/bin/env bash
# The layering checks on small fixtures. The include check on a tree must find exactly its three
# faults: an upward include that is not named, an exception that matches no include, and a
# folder outside the layer order; the named upward include passes. The link check on a compiled
# tree must find exactly its two: a use of a shell function from text that is not named, and a
# named link that matches no use; the named upward call passes, and a downward call and an
# inline function of a higher header are no links.
# usage: tests/layering/self_test.sh [C++ compiler]
set -u
here=$(cd "$(dirname "$0")" && pwd)
cxx=${1:-c++}
fail=0
# expect NAME WANTED_COUNT EXPECTED_OUTPUT CHECK ARGS...: the check fails with exactly that
# output, and its -c form counts WANTED_COUNT upward uses.
expect() {
  local name=$1 count=$2 expected=$3; shift 3
  local check=$1; shift
  local out rc
  out=$(bash "$check" "$@"); rc=$?
  [ $rc -eq 1 ] || { echo "$name: check exited $rc on the fixture, expected 1"; fail=1; }
  if [ "$out" != "$expected" ]; then
    printf '%s: check said:\n%s\nexpected:\n%s\n' "$name" "$out" "$expected"
    fail=1
  fi
  out=$(bash "$check" -c "$@")
  [ "$out" = "$count" ] || { echo "$name: the fixture's count is $out, not $count"; fail=1; }
}

expect includes 2 "folder not in the layer order: extra
text/printer.cpp: includes shell/run.h (shell is above text)
exception matches no include: text/printer.h shell/run.h
3 layering fault(s); 2 upward include(s) in all" "$here/check_layers.sh" "$here/fixture"

work=$(mktemp -d /tmp/link_fixture_XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
fixture=$here/link_fixture
objects=()
for f in base/report text/printer shell/run; do
  mkdir -p "$work/src/${f%/*}"
  "$cxx" -std=c++20 -c -I "$fixture/src/shell" "$fixture/src/$f.cpp" -o "$work/src/$f.o" ||
    { echo "the link fixture does not compile"; exit 1; }
  objects+=("$work/src/$f.o")
done
expect links 2 "text uses run_shell() of shell (shell is above text)
link matches no upward use: base text
2 link fault(s); 2 upward use(s) in all" "$here/check_links.sh" "$fixture/layers.txt" "${objects[@]}"
exit $fail
