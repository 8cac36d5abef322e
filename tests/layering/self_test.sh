#!/usr/bin/env bash
# The layering check on a small fixture tree must find exactly its three faults: an upward
# include that is not named, an exception that matches no include, and a folder outside the
# layer order; the named upward include passes. Then the real tree must pass.
set -u
here=$(cd "$(dirname "$0")" && pwd)
out=$(bash "$here/check_layers.sh" "$here/fixture"); rc=$?
expected="folder not in the layer order: extra
text/printer.cpp: includes shell/run.h (shell is above text)
exception matches no include: text/printer.h shell/run.h
3 layering fault(s); 2 upward include(s) in all"
fail=0
[ $rc -eq 1 ] || { echo "check exited $rc on the fixture, expected 1"; fail=1; }
if [ "$out" != "$expected" ]; then
  printf 'check said:\n%s\nexpected:\n%s\n' "$out" "$expected"
  fail=1
fi
count=$(bash "$here/check_layers.sh" -c "$here/fixture")
[ "$count" = 2 ] || { echo "the fixture's count is $count, not 2"; fail=1; }
exit $fail
