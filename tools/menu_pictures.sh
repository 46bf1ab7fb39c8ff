#!/bin/sh
# Takes the pictures of the front end's menus for the documentation: zelmorix runs under Xvfb
# in a temporary home directory (its built-in OS as the machine, a few software files in roms/,
# a state in slot 1), is driven with the PC keys that work in the menus, and its window is
# captured into docs/menu-*.png (or the directory named by the first argument).
# Needs the Debian packages xvfb, x11-apps, imagemagick and xdotool.
set -e
cd "$(dirname "$0")/.."
out="$(mkdir -p "${1:-docs}" && cd "${1:-docs}" && pwd)"
tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target zelmorix frontend_data -j8 >/dev/null
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/roms/Adventures" "$home/roms/Tapes" "$home/save"
for f in castle.atr "Maze of Doom.xex" orbit.car pinball.rom quiz.bas rally.atz collection.zip \
    sav_castle_0.sta readme.txt; do
    : > "$home/roms/$f"
done
: > "$home/save/sav_default_1.sta"
prog="$PWD/build/zelmorix"
# shot NAME KEYS...: press the keys, then capture the window as NAME.
cat > "$home/shots.sh" <<EOF
shot() {
    name=\$1; shift
    [ \$# -gt 0 ] && xdotool key --delay 250 "\$@"
    sleep 1
    xwd -name Zelmorix -silent > "$home/\$name.xwd"
}
cd '$home' && '$prog' >/dev/null 2>&1 &
sleep 4
xdotool mousemove 160 120 sleep 0.2
shot menu-main
shot menu-settings Down Down Down Return
shot menu-keyboard Escape Up Return
shot menu-pick Up Up Up Up Up Up Up Up Up F12 Up
shot menu-files Escape Escape Up Up Return Down Down
shot menu-help Escape Up Return
kill \$!
EOF
HOME="$home" SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 640x480x24" sh "$home/shots.sh"
for f in "$home"/menu-*.xwd; do
    name="$(basename "$f" .xwd)"
    convert "xwd:$f" "$out/$name.png"
    echo "wrote $out/$name.png"
done
