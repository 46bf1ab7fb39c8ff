#!/bin/sh
# Takes the pictures in docs/ that show the built-in OS at work: the idle screen of a machine
# with nothing inserted and the programs of ../shared/testdata/software, each after 500 frames
# (10 s of PAL time) on an 800XL whose configuration names no ROM image that exists. Uses
# build/zelmorix (tools/run.sh builds it) and its command-line runner.
set -e
cd "$(dirname "$0")/.."
program="$PWD/build/zelmorix"
software="$PWD/../shared/testdata/software"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
printf 'screenshots\nMACHINE_TYPE=Atari XL/XE\nRAM_SIZE=64\nXL/XE_ROM=%s/none\nBASIC_ROM=%s/none\n' \
    "$home" "$home" >"$home/xl.cfg"
shot() { # picture name, then the file to start (none for the idle screen)
    out="$PWD/docs/$1.png"
    shift
    HOME="$home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        "$program" -config "$home/xl.cfg" -frames 500 -limit 0 -save-screen "$out" "$@" >/dev/null 2>&1
    echo "$out"
}
mkdir -p docs
shot emuos_idle
for p in attractor culomin train3; do
    shot "emuos_$p" "$software/$p.xex"
done
