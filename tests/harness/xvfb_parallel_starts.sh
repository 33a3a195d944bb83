#!/usr/bin/env bash
# Starts many private Xvfb servers through tools/with-xvfb, several at a
# time, and checks that every start hands its command a working display.
# Usage: xvfb_parallel_starts.sh [COUNT] [PARALLEL]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
count="${1:-200}"
parallel="${2:-8}"
logdir=$(mktemp -d)
trap 'rm -rf "$logdir"' EXIT
export root logdir
seq 1 "$count" | xargs -P "$parallel" -I{} sh -c \
  '"$root/tools/with-xvfb" xdpyinfo >"$logdir/{}.out" 2>"$logdir/{}.err" || echo {} >>"$logdir/failed"'
failed=0
if [ -f "$logdir/failed" ]; then
  failed=$(wc -l <"$logdir/failed")
  for n in $(head -n 3 "$logdir/failed"); do
    echo "--- start $n failed:" >&2
    cat "$logdir/$n.err" >&2
  done
fi
echo "xvfb starts: $((count - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
