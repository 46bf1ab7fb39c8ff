#!/bin/sh
# Builds and runs every test: the Release build, then (with --sanitize, as CI does) the
# AddressSanitizer/UBSan build as well, and the ThreadSanitizer build of what runs two threads
# (the host sound tests and the program playing sound).
set -e
cd "$(dirname "$0")/.."
tools/setup.sh
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-dummy}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
jobs="$(nproc)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")
if [ "$1" = "--sanitize" ]; then
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DZELMORIX_SANITIZE=ON >/dev/null
    cmake --build build-asan -j"$jobs"
    (cd build-asan && ctest --output-on-failure -j"$jobs")
    cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELMORIX_TSAN=ON >/dev/null
    cmake --build build-tsan -j"$jobs"
    (cd build-tsan && ctest --output-on-failure -j"$jobs")
fi
