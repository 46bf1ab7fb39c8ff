#!/bin/sh
# Takes a picture of zelmorix's window under Xvfb: the machine boots the built-in OS (the
# configuration file in a temporary HOME names no ROM images) and shows its idle screen; the
# run is a headless one of 500 frames, so the main menu does not open by itself, and after a
# few seconds the window is captured to the PNG file named by the first argument
# (default zelmorix-window.png). Further arguments are keys pressed in the window before the
# capture, as xdotool names them: "tools/window_picture.sh kbd.png F12" shows the on-screen
# keyboard. Needs the Debian packages xvfb, x11-apps and imagemagick (and xdotool for keys).
set -e
cd "$(dirname "$0")/.."
out="$(cd "$(dirname "${1:-zelmorix-window.png}")" && pwd)/$(basename "${1:-zelmorix-window.png}")"
[ $# -gt 0 ] && shift
keys="$*"
tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target zelmorix -j"$(nproc)" >/dev/null
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
printf 'Zelmorix Emulator, Version 2.0.2\nMACHINE_TYPE=Atari XL/XE\nRAM_SIZE=64\n' > "$home/.zelmorix.cfg"
prog="$PWD/build/zelmorix"
HOME="$home" SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 640x480x24" sh -c "
    cd '$home' && '$prog' -frames 500 >/dev/null 2>&1 &
    sleep 4
    if [ -n '$keys' ]; then
        xdotool mousemove 160 120 sleep 0.2 key --delay 200 $keys sleep 1
    fi
    xwd -name Zelmorix -silent > '$home/window.xwd'
    kill \$!"
convert "xwd:$home/window.xwd" "$out"
echo "wrote $out"
