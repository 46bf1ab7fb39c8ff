#!/bin/sh
# The program plays sound through SDL's audio thread: started with an OS image that keeps all
# sound paths busy, it runs for a few seconds with the "disk" audio driver, which hands the
# callback's buffers to a file. SDL fills each buffer with silence (0) before the callback
# runs, so samples other than 0 in the file show that the callback ran and mixed sound.
# In the ThreadSanitizer build a data race between the emulation and the audio thread is
# reported on standard error; any such report fails the check.
# Usage: plays_sound.sh PROGRAM OS_IMAGE BASIC_IMAGE [SECONDS]
prog="$1"
os="$2"
basic="$3"
seconds="${4:-4}"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
printf 'test creator\nXL/XE_ROM=%s\nBASIC_ROM=%s\n' "$os" "$basic" >"$home/.zelmorix.cfg"
(cd "$home" && HOME="$home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk \
    SDL_DISKAUDIOFILE="$home/sound.raw" SDL_DISKAUDIODELAY=23 exec "$prog" 2>"$home/stderr.log") &
pid=$!
sleep "$seconds"
if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    echo "zelmorix ended early with status $?"
    cat "$home/stderr.log"
    exit 1
fi
kill "$pid"
wait "$pid" 2>/dev/null
status=0
if grep -q "ThreadSanitizer" "$home/stderr.log"; then
    echo "ThreadSanitizer reported:"
    cat "$home/stderr.log"
    status=1
fi
if [ ! -s "$home/sound.raw" ]; then
    echo "the audio thread wrote nothing"
    exit 1
fi
# 16-bit samples: how many, how many not silent, how many different values.
counts="$(od -An -v -td2 -w2 "$home/sound.raw" |
    awk '{ n++; if ($1 != 0) { loud++; seen[$1] = 1 } } END { k = 0; for (v in seen) k++; print n, loud + 0, k }')"
set -- $counts
echo "samples: $1, not silent: $2, different values: $3"
# At least a quarter of a second of sound (11025 samples at 44100 Hz), and more than a
# constant level: the tone, noise and stream mix into many values.
if [ "$2" -lt 11025 ] || [ "$3" -lt 8 ]; then
    echo "no sound came through the callback"
    status=1
fi
exit $status
