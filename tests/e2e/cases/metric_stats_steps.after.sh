# The second program runs as a job of its own; both report their positions used.
env -u ZVOPT -u BZVBAS -u DIZORIV "${ZVREAD%/*}/zorvant" -i -n stats2 </dev/null >/dev/null 2>&1
grep -h -A1 --no-group-separator 'metric file positions' stats.log stats2.log
