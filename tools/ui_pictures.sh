#!/bin/sh
# Writes the pictures of the built-in menu shown in the README (docs/ui-*.png, or the directory
# given as the first argument): the test that draws the menus and saves the emulated screen is
# built and run with ZELMORIX_UI_PICTURES naming the directory.
set -e
cd "$(dirname "$0")/.."
out="$(mkdir -p "${1:-docs}" && cd "${1:-docs}" && pwd)"
tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target zelmorix_tests -j"$(nproc)" >/dev/null
ZELMORIX_UI_PICTURES="$out" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    build/tests/zelmorix_tests --gtest_also_run_disabled_tests --gtest_filter='MenuPictures.*'
