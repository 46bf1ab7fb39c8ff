#!/bin/sh
# The program must start and stay in its frame loop: still running after a few seconds.
prog="$1"
"$prog" &
pid=$!
sleep 3
if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    wait "$pid" 2>/dev/null
    echo "zelmorix kept running"
    exit 0
fi
wait "$pid"
echo "zelmorix ended early with status $?"
exit 1
