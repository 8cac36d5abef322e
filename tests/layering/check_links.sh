#!/usr/bin/env bash
# The link-level layering check: what the include check cannot see, a function declared in a
# low folder and defined in a high one. Reads the layer order and the named links ("link USER
# DEFINER") from layers.txt, then, with nm, the symbols every object file defines (strong
# definitions only: an inline function of a header is a weak one in every object that uses it)
# and the symbols it uses. Fails (exit 1, one line per offence) when an object uses a symbol
# defined in a folder above its own and that pair of folders is not named, or when a named link
# matches no such use (so the list cannot go stale). An object's folder is the part of its path
# after ".../src/". With -c it prints only the number of upward uses (user folder and symbol).
# usage: tests/layering/check_links.sh [-c] path/to/layers.txt OBJECT...
set -eu
count_only=0
[ "${1:-}" = -c ] && { count_only=1; shift; }
list=$1
shift
[ -f "$list" ] || { echo "no layer list at $list" >&2; exit 2; }
[ $# -gt 0 ] || { echo "no object files given" >&2; exit 2; }
command -v nm >/dev/null || { echo "nm is not installed (binutils)" >&2; exit 2; }
for o in "$@"; do
  folder=${o##*/src/}
  folder=${folder%%/*}
  nm --defined-only "$o" | awk -v f="$folder" '$2 ~ /^[TDBR]$/ { print "D", f, $3 }'
  nm --undefined-only "$o" | awk -v f="$folder" '{ print "U", f, $2 }'
done | c++filt | awk -v list="$list" -v count_only=$count_only '
  function fault(msg) { if (!count_only) print msg; bad++ }
  BEGIN {
    while ((getline line < list) > 0) {
      split(line, w, " ")
      if (w[1] == "layer") rank[w[2]] = ++n
      else if (w[1] == "link") { named[w[2] " " w[3]] = 1; unused[w[2] " " w[3]] = 1 }
    }
  }
  {
    kind = $1; folder = $2
    sym = $0; sub(/^[DU] [^ ]+ /, "", sym)
    if (kind == "D") { definer[sym] = folder; next }
    uses[++u] = folder; used[u] = sym
  }
  END {
    for (i = 1; i <= u; i++) {
      f = uses[i]; g = definer[used[i]]
      if (g == "" || !(f in rank) || !(g in rank) || rank[g] <= rank[f]) continue
      if (seen[f " " used[i]]++) continue
      up++
      if ((f " " g) in named) { delete unused[f " " g]; continue }
      fault(f " uses " used[i] " of " g " (" g " is above " f ")")
    }
    if (count_only) { print up + 0; exit 0 }
    for (k in unused) fault("link matches no upward use: " k)
    if (bad) { print bad " link fault(s); " up + 0 " upward use(s) in all"; exit 1 }
    print "links ok: " up + 0 " upward use(s), all between folders named in layers.txt"
  }
'
