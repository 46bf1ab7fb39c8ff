#!/bin/sh
# The program must start and stay in its frame loop: still running after a few seconds.
# It runs in a fresh HOME, so the configuration file it writes on a first start stays there.
# The arguments are the command that starts it (the program, after an emulator in a cross build).
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
(cd "$home" && HOME="$home" exec "$@") &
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
