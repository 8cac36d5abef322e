#!/usr/bin/env bash
# The layering check: reads the layer order and the named exceptions from src/layers.txt, then
# every #include "..." of every file under src/, and fails (exit 1, one line per offence) when
# a module includes a header of a higher layer that is not an exception, when an exception no
# longer matches an include (so the list cannot go stale), or when src/ holds a folder the
# order does not name. With -c it prints only the number of upward includes found.
# usage: tests/layering/check_layers.sh [-c] [path/to/src]
set -eu
count_only=0
[ "${1:-}" = -c ] && { count_only=1; shift; }
src=${1:-$(cd "$(dirname "$0")/../../src" && pwd)}
list=$src/layers.txt
[ -f "$list" ] || { echo "no layer list at $list" >&2; exit 2; }
awk -v src="$src" -v count_only=$count_only '
  function fault(msg) { if (!count_only) print msg; bad++ }
  FNR == NR {
    if ($1 == "layer") rank[$2] = ++n
    else if ($1 == "allow") { allowed[$2 " " $3] = 1; unused[$2 " " $3] = 1 }
    next
  }
  FNR == 1 {
    file = substr(FILENAME, length(src) + 2)
    split(file, part, "/")
    if (!(part[1] in rank)) fault("folder not in the layer order: " part[1])
  }
  /^[ \t]*#[ \t]*include[ \t]*"/ {
    inc = $0
    sub(/^[^"]*"/, "", inc); sub(/".*/, "", inc)
    if (inc !~ /\//) next                      # generated or same-folder header (pool_strings.h)
    split(inc, ip, "/")
    if (!(ip[1] in rank) || !(part[1] in rank) || rank[ip[1]] <= rank[part[1]]) next
    up++
    if ((file " " inc) in allowed) { delete unused[file " " inc]; next }
    fault(file ": includes " inc " (" ip[1] " is above " part[1] ")")
  }
  END {
    if (count_only) { print up + 0; exit 0 }
    for (k in unused) fault("exception matches no include: " k)
    if (bad) { print bad " layering fault(s); " up + 0 " upward include(s) in all"; exit 1 }
    print "layering ok: " up + 0 " upward include(s), all named in layers.txt"
  }
' "$list" $(find "$src" -name '*.h' -o -name '*.cpp' | sort)
