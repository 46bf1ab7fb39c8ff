#!/bin/sh
# Builds zelmorix (Release) and runs it; arguments are passed to the program.
set -e
cd "$(dirname "$0")/.."
tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target zelmorix -j"$(nproc)"
exec build/zelmorix "$@"
