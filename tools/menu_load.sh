#!/bin/sh
# Measures the processor time zelmorix takes while a menu is open and waits for a key: the
# front end's main menu (it opens by itself at start, here under SDL's dummy drivers) and,
# when Xvfb and xdotool are installed, the emulator's menu (Shift+F1 in a real X window).
# Prints each as a share of one core over SECONDS (first argument, default 5). Builds the
# program first; runs in a temporary HOME and directory, so nothing is left behind.
set -e
cd "$(dirname "$0")/.."
seconds="${1:-5}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target zelmorix -j3 >/dev/null
prog="$PWD/build/zelmorix"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf 'Zelmorix Emulator, Version 2.0.2\nMACHINE_TYPE=Atari XL/XE\nRAM_SIZE=64\n' > "$work/.zelmorix.cfg"
cd "$work"

# Processor time (user and system) of process $1 so far, in clock ticks.
ticks() {
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}

# The share of a core process $1 takes over the next $seconds seconds.
share() {
    before=$(ticks "$1")
    sleep "$seconds"
    after=$(ticks "$1")
    awk -v d=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" \
        'BEGIN { printf "%.1f %% of a core\n", 100 * d / hz / s }'
}

HOME="$work" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$prog" >/dev/null 2>&1 &
pid=$!
sleep 2
printf 'front-end main menu (dummy drivers): '
share $pid
kill $pid

if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
    display=:$((50 + $$ % 200))
    Xvfb "$display" -screen 0 640x480x24 >/dev/null 2>&1 &
    xvfb=$!
    sleep 1
    HOME="$work" DISPLAY="$display" SDL_AUDIODRIVER=dummy "$prog" -frames 100000 >/dev/null 2>&1 &
    pid=$!
    sleep 2
    window=$(DISPLAY="$display" xdotool search --pid $pid | head -n 1)
    DISPLAY="$display" xdotool key --window "$window" shift+F1
    sleep 1
    printf "emulator's menu (Xvfb): "
    share $pid
    kill $pid
    kill $xvfb
fi
