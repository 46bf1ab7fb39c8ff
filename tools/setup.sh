#!/bin/sh
# Installs the Debian packages the build needs, when any is missing (as root or through sudo).
# Packages named as arguments are installed as well (the ARM build's tools, or clang and the
# libFuzzer runtime libclang-rt-14-dev for tools/fuzz.sh, for instance). With --optional the
# optional list is installed too: what tools/xtest.sh needs to drive the program in a real X
# window (Xvfb, a window manager, xdotool, xwd and netpbm).
set -e
optional="xvfb xdotool openbox x11-apps x11-utils netpbm"
extra=""
for arg in "$@"; do
    if [ "$arg" = "--optional" ]; then extra="$extra $optional"; else extra="$extra $arg"; fi
done
packages="cmake g++ make pkg-config libsdl1.2-dev libsdl-image1.2-dev libpng-dev zlib1g-dev cc65 libgtest-dev clang-format $extra"
missing=""
for p in $packages; do
    dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then
    sudo=""
elif command -v sudo >/dev/null 2>&1; then
    sudo="sudo"
else
    echo "Missing packages:$missing; run this as root or install sudo." >&2
    exit 1
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
