#!/bin/sh
# Module boundaries: the emulation folders (core, video, sound, devices) fill the screen buffer
# and the sound buffers and leave their presentation to the layers above. None of their files
# includes SDL or a header of host/, frontend/, ui/ or monitor/, except the upward calls
# listed below, each with its reason. Only direct #include lines are read.
#
# Usage: tools/check_deps.sh [ROOT]   (ROOT defaults to the project root)
# Exit status 0 when every include keeps to the rule, 1 otherwise (each offending line named).
set -e
root="${1:-$(dirname "$0")/..}"
cd "$root"

# The upward calls that exist today: the including file, the header, why it needs it.
allowed='
core/atari.cpp frontend/psp_menu.h     machine set-up fills the front end'"'"'s record ATARI and takes the save name
core/atari.cpp frontend/psp_menu_set.h machine set-up reads the front end'"'"'s settings file of the save name "default"
core/atari.cpp monitor/monitor.h       machine set-up lets the monitor take its command-line options (a break point, entering at start)
core/atari.cpp host/atari_sdl.h        start-up opens the host display and sound; the frame driver steps the sound and pauses it around the built-in menu; the exit path leaves through the host
core/atari.cpp ui/ui.h                 the frame driver opens the built-in menu on its key code; an escape without routine opens the crash dialog
core/cpu.cpp ui/ui.h                   an opcode that halts a real 6502 opens the crash dialog
devices/input.cpp SDL.h                the keyboard joysticks are set by host key codes, and SDL names them
'

folders=
for d in core video sound devices; do
    [ -d "$d" ] && folders="$folders $d"
done
if [ -z "$folders" ]; then
    echo "check_deps: no core, video, sound or devices folder below $(pwd)" >&2
    exit 1
fi

# shellcheck disable=SC2086 # the folder list is split on purpose
files=$(find $folders -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' -o -name '*.cc' -o -name '*.inc' \) | sort)
[ -n "$files" ] || { echo "check_deps: no sources in$folders" >&2; exit 1; }

# The allowed pairs, a line "--", then the sources, all on awk's standard input.
{ echo "$allowed"; echo "--"; echo "$files"; } | awk '
    section == 0 && $0 == "--" { section = 1; next }
    section == 0 { if (NF >= 2) { allowed[$1 " " $2] = 1; used[$1 " " $2] = 0 } next }
    $0 != "" { files[++n] = $0 }
    END {
        bad = 0
        for (f = 1; f <= n; f++) {
            file = files[f]
            line_no = 0
            while ((getline line < file) > 0) {
                line_no++
                if (line !~ /^[ \t]*#[ \t]*include[ \t]*[<"]/) continue
                header = line
                sub(/^[ \t]*#[ \t]*include[ \t]*[<"]/, "", header)
                sub(/[>"].*$/, "", header)
                name = header
                while (sub(/^\.\.?\//, "", name)) {}
                base = name
                sub(/^.*\//, "", base)
                if (name !~ /^(host|frontend|ui|monitor)\// && base !~ /^SDL/) continue
                key = file " " name
                if (key in allowed) { used[key] = 1; continue }
                printf "check_deps: %s:%d includes \"%s\": the emulation folders include neither SDL nor host/, frontend/, ui/, monitor/ (the upward calls that exist are listed in tools/check_deps.sh)\n", file, line_no, header > "/dev/stderr"
                bad++
            }
            close(file)
        }
        for (key in used)
            if (!used[key]) printf "check_deps: note: the listed upward call \"%s\" is gone; take it off the list\n", key > "/dev/stderr"
        if (bad) exit 1
        printf "check_deps: %d files of the emulation folders keep to their boundaries\n", n
    }'
