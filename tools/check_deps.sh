#!/bin/sh
# Module boundaries: the emulation folders (core, video, sound, devices) fill the screen buffer
# and the sound buffers and leave their presentation to the layers above. None of their files
# includes SDL or a header of host/, frontend/, ui/ or monitor/: what they
# need of those layers goes through the host interface (core/host.h). Only direct #include lines are read.
#
# Usage: tools/check_deps.sh [ROOT]   (ROOT defaults to the project root)
# Exit status 0 when every include keeps to the rule, 1 otherwise (each offending line named).
set -e
root="${1:-$(dirname "$0")/..}"
cd "$root"

# The upward calls that are allowed: none. The machine reaches the program around it only
# through the host interface (core/host.h), which host/ fills in. A line here would read
# "including-file header reason".
allowed='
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
