#!/bin/sh
# Checks the module boundaries, then builds and runs every test: the Release build (under CTest,
# then the test program shuffled in one process with fixed seeds); with --sanitize (as CI does)
# the AddressSanitizer/UBSan build as well, and the ThreadSanitizer build of what runs two threads (the host sound tests and the program playing sound); with --arm (as
# CI does) the whole suite once more, cross-built for ARM (armel, our code for ARMv4T) and run
# under qemu-arm, and the ARM instruction count of a shown frame with its sound
# (tools/arm_count.sh) must stay within 5 % of the figure in bench/arm_baseline.txt. With
# --sanitize the fuzz targets are also built with clang and each runs for a few seconds on its
# corpus (tools/fuzz.sh --smoke), so that they keep building and working.
set -e
cd "$(dirname "$0")/.."
sanitize=0 arm=0
for arg in "$@"; do
    case "$arg" in
    --sanitize) sanitize=1 ;;
    --arm) arm=1 ;;
    *) echo "usage: tools/test.sh [--sanitize] [--arm]" >&2; exit 2 ;;
    esac
done
tools/setup.sh --optional
tools/check_deps.sh
tools/check_format.sh
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-dummy}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
jobs="$(nproc)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")
# The tests hold in any order within one process: the whole program shuffled with fixed seeds
# (8, 26 and 36 once failed or hung), then shuffled afresh in each of two rounds. Only failures
# are shown, with the modules' messages of a run that failed.
shuffled() {
    if ! timeout 600 build/tests/zelmorix_tests --gtest_brief=1 --gtest_shuffle "$@" 2>build/shuffled.err; then
        tail -n 50 build/shuffled.err
        echo "shuffled run failed: $*" >&2
        exit 1
    fi
}
for seed in 8 26 36; do
    shuffled --gtest_random_seed="$seed"
done
shuffled --gtest_random_seed=1 --gtest_repeat=2
rm -f build/shuffled.err
# The real program in a real X window, where the optional X packages are installed (status 77:
# they are not, and the run goes on without it).
if [ -x tools/xtest.sh ]; then
    status=0
    tools/xtest.sh build/zelmorix || status=$?
    if [ "$status" -eq 77 ]; then
        echo "xtest: skipped (tools/setup.sh --optional installs Xvfb and the tools it needs)"
    elif [ "$status" -ne 0 ]; then
        echo "xtest failed" >&2
        exit 1
    fi
fi
if [ "$sanitize" = 1 ]; then
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DZELMORIX_SANITIZE=ON >/dev/null
    cmake --build build-asan -j"$jobs"
    (cd build-asan && ctest --output-on-failure -j"$jobs")
    cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELMORIX_TSAN=ON >/dev/null
    cmake --build build-tsan -j"$jobs"
    (cd build-tsan && ctest --output-on-failure -j"$jobs")
    tools/fuzz.sh --smoke --jobs "$jobs"
fi
if [ "$arm" = 1 ]; then
    tools/setup.sh g++-arm-linux-gnueabi qemu-user mmdebstrap
    tools/arm_sysroot.sh build-arm/sysroot
    cmake -S . -B build-arm/build -DCMAKE_TOOLCHAIN_FILE=cmake/armel-toolchain.cmake \
        -DZELMORIX_ARM_SYSROOT="$PWD/build-arm/sysroot" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build-arm/build -j"$jobs"
    (cd build-arm/build && ctest --output-on-failure -j"$jobs")
    # The cost on ARM: a shown frame with its sound more than 5 % above the figure recorded in
    # bench/arm_baseline.txt fails, so that a regression is seen the day it lands.
    counts="$(tools/arm_count.sh)"
    echo "$counts"
    key=arm_instructions_per_shown_frame_with_sound
    count="$(echo "$counts" | sed -n "s/^$key: //p")"
    baseline="$(sed -n "s/^$key: //p" bench/arm_baseline.txt)"
    if [ -z "$count" ] || [ -z "$baseline" ]; then
        echo "$key: no count, or no figure in bench/arm_baseline.txt" >&2
        exit 1
    fi
    if [ "$count" -gt $((baseline + baseline / 20)) ]; then
        echo "$key: $count, more than 5 % above $baseline (bench/arm_baseline.txt)" >&2
        exit 1
    fi
    # The handheld's own program is built too (never run here: it reaches the device's hardware).
    cmake -S . -B build-arm/handheld -DZELMORIX_HANDHELD=ON -DZELMORIX_ARM_SYSROOT="$PWD/build-arm/sysroot" \
        -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build-arm/handheld --target zelmorix -j"$jobs"
fi
