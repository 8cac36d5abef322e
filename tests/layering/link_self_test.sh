#!/usr/bin/env bash
# The link check on a small compiled fixture must find exactly its two faults: a use of a
# shell function from text that is not named, and a named link that matches no use; the named
# upward call passes, a downward call and an inline function of a higher header are no links.
# usage: tests/layering/link_self_test.sh [C++ compiler]
set -u
here=$(cd "$(dirname "$0")" && pwd)
cxx=${1:-c++}
work=$(mktemp -d /tmp/link_fixture_XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
fixture=$here/link_fixture
objects=()
for f in base/report text/printer shell/run; do
  mkdir -p "$work/src/${f%/*}"
  "$cxx" -std=c++20 -c -I "$fixture/src/shell" "$fixture/src/$f.cpp" -o "$work/src/$f.o" ||
    { echo "the fixture does not compile"; exit 1; }
  objects+=("$work/src/$f.o")
done
out=$(bash "$here/check_links.sh" "$fixture/layers.txt" "${objects[@]}"); rc=$?
expected="text uses run_shell() of shell (shell is above text)
link matches no upward use: base text
2 link fault(s); 2 upward use(s) in all"
fail=0
[ $rc -eq 1 ] || { echo "check exited $rc on the fixture, expected 1"; fail=1; }
if [ "$out" != "$expected" ]; then
  printf 'check said:\n%s\nexpected:\n%s\n' "$out" "$expected"
  fail=1
fi
count=$(bash "$here/check_links.sh" -c "$fixture/layers.txt" "${objects[@]}")
[ "$count" = 2 ] || { echo "the fixture's count is $count, not 2"; fail=1; }
exit $fail
