#!/bin/sh
# Code layout: every C++ source and header that git tracks is laid out as .clang-format says
# (clang-format in its dry-run mode, so nothing is changed). Lists the files that differ and
# exits 1 when there are any; `clang-format -i FILE` lays one out.
set -e
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null 2>&1 || { echo "check_format: clang-format is not installed" >&2; exit 1; }
bad=0 count=0
for f in $(git ls-files '*.cpp' '*.h'); do
    count=$((count + 1))
    if ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then
        echo "check_format: $f is not laid out as .clang-format says (clang-format -i $f)" >&2
        bad=1
    fi
done
[ "$bad" = 0 ] && echo "check_format: $count files laid out as .clang-format says"
exit "$bad"
