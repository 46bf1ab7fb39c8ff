#!/bin/sh
# The module-boundary check on copies of the emulation folders: each case adds one include to
# one file and must pass or fail as the rule says, naming the offending file and line.
root="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# check FILE INCLUDE-LINE EXPECT(pass|fail) WHAT: add the line to the copy of FILE and run the check
check() {
    rm -rf "$work/tree"
    mkdir "$work/tree"
    for d in core video sound devices; do cp -R "$root/$d" "$work/tree/$d"; done
    [ -n "$2" ] && printf '%s\n' "$2" >>"$work/tree/$1"
    if "$root/tools/check_deps.sh" "$work/tree" >"$work/out" 2>&1; then got=pass; else got=fail; fi
    lines=$(wc -l <"$work/tree/${1:-core/atari.cpp}")
    if [ "$got" != "$3" ]; then
        echo "FAIL: $4: the check says $got, expected $3"
        cat "$work/out"
        failures=$((failures + 1))
    elif [ "$3" = fail ] && ! grep -q "^check_deps: $1:$lines includes" "$work/out"; then
        echo "FAIL: $4: the message does not name $1:$lines"
        cat "$work/out"
        failures=$((failures + 1))
    else
        echo "ok: $4"
    fi
}

check "" "" pass "the tree as it is"
check sound/pokey.cpp '#include <SDL.h>' fail "SDL in POKEY"
check video/antic.h '#include "frontend/psp_sdl.h"' fail "the drawing toolkit in a video header"
check core/memory.cpp '#include "ui/ui.h"' fail "the menu from a file that has no listed upward call"
check devices/sio.cpp '#include "../host/atari_sdl.h"' fail "the host layer by a relative path"
check devices/input.cpp '#include <SDL.h>' fail "SDL in the input layer"
check core/pia.cpp '  #  include "monitor/monitor.h"' fail "the monitor, spaced out"
check core/cpu.cpp '#include "ui/ui.h"' fail "the menu from the processor (no upward call is listed)"
check core/atari.cpp '#include "host/atari_sdl.h"' fail "the host display from the frame driver"
check core/util.cpp '// #include <SDL.h>' pass "a commented-out include"
check core/log.cpp '#include "hw/cpulcd.h"' pass "the hardware layer"

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
echo "every case as expected"
