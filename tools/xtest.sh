#!/bin/sh
# Drives the real program in a real X server: Xvfb with the openbox window manager, keys sent
# with xdotool, the window captured with xwd (netpbm's xwdtopnm reads it). Each check starts
# the program afresh in a temporary HOME (the built-in OS, no ROM images) and prints one line,
# "ok NAME" or "FAIL NAME: why"; the last line counts them. It checks: zoom 3 gives a 960x720
# window holding the 320x240 picture scaled; Alt+Enter switches fullscreen on and off; a menu
# open (the front end's, the emulator's) costs under 5 % of a core (and it prints the load at
# zoom 3); F9 ends the program in every menu and after the freeze sequence Escape, F12,
# Shift+F1; F5 with an executable shows the program again; the title names the program
# running, and F11 pauses and resumes. Exit status 0 when every check passed, 1 otherwise, 77
# when the X packages are missing (tools/setup.sh --optional installs them).
#
# Usage: tools/xtest.sh [PROGRAM]   (default build/zelmorix, which must be built)
set -u
cd "$(dirname "$0")/.."
prog="$(cd "$(dirname "${1:-build/zelmorix}")" && pwd)/$(basename "${1:-build/zelmorix}")"
for tool in Xvfb openbox xdotool xwd xwdtopnm xwininfo python3; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "xtest: $tool is missing (tools/setup.sh --optional)"
        exit 77
    fi
done
[ -x "$prog" ] || { echo "xtest: no program at $prog (build it first)" >&2; exit 1; }
software="$PWD/../shared/testdata/software"

work="$(mktemp -d)"
# The first display from 90 up whose lock is free.
n=90
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
display=":$n"
cleanup() {
    [ -n "${app:-}" ] && kill "$app" 2>/dev/null
    [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
    [ -n "${XTEST_KEEP:-}" ] && cp -r "$work" "$XTEST_KEEP"; rm -rf "$work"
}
trap cleanup EXIT INT TERM
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY="$display"
for _ in 1 2 3 4 5 6 7 8 9 10; do xwininfo -root >/dev/null 2>&1 && break; sleep 0.3; done
xwininfo -root >/dev/null 2>&1 || { echo "xtest: Xvfb did not start on $display" >&2; exit 1; }
HOME="$work" openbox >/dev/null 2>&1 &
wm=$!
sleep 1

# Checks named in XTEST_PENDING (for behaviour still being built) report PENDING and count
# apart; every check counts by default.
pending="${XTEST_PENDING-}"
pending="$(echo $pending)" # one line, one space between names
passed=0 failed=0 waiting=0
ok() { echo "ok $1"; passed=$((passed + 1)); }
fail() {
    case " $pending " in
    *" $1 "*) echo "PENDING $1: $2"; waiting=$((waiting + 1)) ;;
    *) echo "FAIL $1: $2"; failed=$((failed + 1)) ;;
    esac
}

# Start the program with the arguments given; $app is its process, $win its window.
start() {
    rm -rf "$work/home"
    mkdir -p "$work/home"
    printf 'Zelmorix Emulator, Version 2.0.2\nMACHINE_TYPE=Atari XL/XE\nRAM_SIZE=64\n' \
        >"$work/home/.zelmorix.cfg"
    (cd "$work/home" && HOME="$work/home" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
        exec "$prog" "$@" >"$work/log" 2>&1) &
    app=$!
    win=""
    for _ in $(seq 1 40); do
        win="$(xdotool search --name '^Zelmorix' 2>/dev/null | head -n 1)"
        [ -n "$win" ] && break
        sleep 0.25
    done
    [ -n "$win" ] && xdotool windowactivate --sync "$win" >/dev/null 2>&1
    sleep 1.5
}
# Keys as xdotool names them, to the window, with a pause after each.
keys() {
    for k in "$@"; do
        xdotool key --window "$win" --clearmodifiers "$k" 2>/dev/null || xdotool key "$k"
        sleep 0.7
    done
}
running() { kill -0 "$app" 2>/dev/null; }
# 0 when the program has ended within $1 seconds.
ends_within() {
    for _ in $(seq 1 $(($1 * 4))); do
        running || { wait "$app" 2>/dev/null; app=""; return 0; }
        sleep 0.25
    done
    return 1
}
stop() {
    [ -n "${app:-}" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null
    app=""
}
# The window's picture as a binary PPM file ($1).
shot() { xwd -id "$win" -silent 2>/dev/null | xwdtopnm 2>/dev/null | pnmdepth 255 >"$1" 2>/dev/null; }
size() { xwininfo -id "$win" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }
# Processor time of the program over $1 seconds, in percent of one core.
load() {
    t0="$(awk '{print $14 + $15}' "/proc/$app/stat")"
    sleep "$1"
    t1="$(awk '{print $14 + $15}' "/proc/$app/stat")"
    echo $(((t1 - t0) * 100 / ($(getconf CLK_TCK) * $1)))
}
# Compare two PPM pictures; see the modes below.
ppm() { python3 - "$@" <<'EOF'
import sys
def read(path):
    data = open(path, 'rb').read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace(): pos += 1
        if data[pos:pos + 1] == b'#':
            pos = data.index(b'\n', pos); continue
        end = pos
        while not data[end:end + 1].isspace(): end += 1
        fields.append(data[pos:end]); pos = end
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[pos + 1:pos + 1 + w * h * 3]
mode = sys.argv[1]
if mode == 'scaled':  # scaled ZOOM BIG SMALL: BIG is SMALL scaled ZOOM times, block by block
    z = int(sys.argv[2]); bw, bh, big = read(sys.argv[3]); sw, sh, small = read(sys.argv[4])
    if (bw, bh) != (sw * z, sh * z): print('sizes %dx%d and %dx%d' % (bw, bh, sw, sh)); sys.exit(1)
    uneven = differ = 0
    for y in range(bh):
        for x in range(bw):
            p = big[(y * bw + x) * 3:(y * bw + x) * 3 + 3]
            corner = ((y // z * z) * bw + x // z * z) * 3  # the block's first pixel
            if p != big[corner:corner + 3]: uneven += 1
            if p != small[((y // z) * sw + x // z) * 3:((y // z) * sw + x // z) * 3 + 3]: differ += 1
    # the cursor may blink between the two captures: at most a few of its cells differ
    if uneven or differ > bw * bh // 100:
        print('%d pixels break their blocks, %d differ' % (uneven, differ)); sys.exit(1)
elif mode == 'same':  # same A B: at most 2% of the pixels differ
    aw, ah, a = read(sys.argv[2]); bw, bh, b = read(sys.argv[3])
    if (aw, ah) != (bw, bh): print('sizes differ'); sys.exit(1)
    differ = sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])
    if differ > aw * ah // 50: print('%d of %d pixels differ' % (differ, aw * ah)); sys.exit(1)
elif mode == 'busy':  # busy A: the picture is not one colour
    w, h, a = read(sys.argv[2])
    if len(set(a[i:i + 3] for i in range(0, len(a), 3 * 7))) < 3: print('one colour'); sys.exit(1)
EOF
}

# ---- zoom 3: a 960x720 window showing the 320x240 picture scaled ----
start -zoom 1 -frames 2000
shot "$work/zoom1.ppm"
stop
start -zoom 3 -frames 2000
if [ "$(size)" != "960x720" ]; then
    fail zoom3 "the window is $(size), not 960x720"
else
    shot "$work/zoom3.ppm"
    why="$(ppm scaled 3 "$work/zoom3.ppm" "$work/zoom1.ppm")" && ppm busy "$work/zoom1.ppm" >/dev/null &&
        ok zoom3 || fail zoom3 "${why:-an empty picture}"
fi
echo "load: $(load 5) % of a core running the machine at zoom 3"
# ---- fullscreen: Alt+Enter fills the screen, again gives the window back ----
keys alt+Return
sleep 1
full="$(size)"
keys alt+Return
sleep 1
back="$(size)"
[ "$full" = "1280x1024" ] && [ "$back" = "960x720" ] && ok fullscreen ||
    fail fullscreen "Alt+Enter gave $full, then $back"
stop

# ---- a menu open costs little processor time (the menus' pacing sleeps) ----
start
menu_load="$(load 5)"
echo "load: $menu_load % of a core with the main menu open"
[ "$menu_load" -lt 5 ] && ok menu-load || fail menu-load "$menu_load % of a core with a menu open"
stop
start
keys Escape shift+F1
menu_load="$(load 5)"
echo "load: $menu_load % of a core with the emulator's menu open"
[ "$menu_load" -lt 5 ] && ok menu-load-emulator ||
    fail menu-load-emulator "$menu_load % of a core with the emulator's menu open"
stop

# ---- F9 ends the program in every menu, and after the freeze sequence ----
# A plain start opens the front end's main menu by itself, on "Load ROM"; each line is a check's
# name and the keys that open its menu from there. The menu must be on the screen (the picture
# is not the idle screen) before F9 is pressed.
start -zoom 1 -frames 2000
shot "$work/idle.ppm"
stop
while read -r name sequence; do
    start -zoom 1
    # shellcheck disable=SC2086 # the sequence is split into its keys
    [ "$sequence" = "-" ] || keys $sequence
    name="f9-in-$name"
    if ! running; then
        fail "$name" "the program ended before F9"
        continue
    fi
    shot "$work/$name.ppm"
    if ppm same "$work/idle.ppm" "$work/$name.ppm" >/dev/null; then
        fail "$name" "no menu on the screen"
        stop
        continue
    fi
    keys F9
    if ends_within 5; then ok "$name"; else
        fail "$name" "still running 5 s after F9"
        stop
    fi
done <<'LIST'
main-menu -
file-requester Return
help Up Return
key-mapping Down Down Return
settings Down Down Down Return
emulator-menu Down Return
emulator-menu-by-key Escape shift+F1
onscreen-keyboard Escape F12
freeze-sequence Escape F12 shift+F1
LIST

# ---- the title names the program; F11 holds the picture still, F11 again lets it move ----
if [ -f "$software/train3.xex" ]; then
    start -zoom 1 "$software/train3.xex"
    sleep 2
    title="$(xdotool getwindowname "$win" 2>/dev/null)"
    [ "$title" = "Zelmorix - train3" ] && ok title || fail title "the window is called '$title'"
    shot "$work/moving1.ppm"
    sleep 1
    shot "$work/moving2.ppm"
    keys F11
    shot "$work/paused1.ppm"
    sleep 1.5
    shot "$work/paused2.ppm"
    keys F11
    sleep 1
    shot "$work/resumed.ppm"
    if cmp -s "$work/moving1.ppm" "$work/moving2.ppm"; then
        fail pause "the program's picture does not move, so a pause cannot be seen"
    elif ! cmp -s "$work/paused1.ppm" "$work/paused2.ppm"; then
        fail pause "the picture moved while paused"
    elif cmp -s "$work/paused2.ppm" "$work/resumed.ppm"; then
        fail pause "the picture did not move again after the second F11"
    else
        ok pause
    fi
    stop
fi

# ---- F5 with an executable: the program is shown again, not the idle screen ----
if [ -f "$software/train3.xex" ]; then
    start -zoom 1 "$software/train3.xex"
    sleep 3
    shot "$work/before.ppm"
    keys F5
    sleep 4
    shot "$work/after.ppm"
    stop
    if ppm same "$work/idle.ppm" "$work/after.ppm" >/dev/null; then
        fail f5-program "F5 ended at the idle screen"
    else
        ok f5-program
    fi
    stop
fi

echo "xtest: $passed passed, $failed failed, $waiting skipped"
[ "$failed" -eq 0 ]
