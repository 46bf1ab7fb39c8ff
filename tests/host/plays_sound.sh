#!/bin/sh
# The program plays sound through SDL's audio thread: started with an OS image that keeps all
# sound paths busy, it runs a number of frames at 50 per second with the "disk" audio driver,
# which hands the callback's buffers to a file, and then ends by itself. SDL fills each buffer
# with silence (0) before the callback runs, so samples other than 0 in the file show that the
# callback ran and mixed sound. In the ThreadSanitizer build a data race between the emulation
# and the audio thread is reported on standard error; any such report fails the check.
# Usage: plays_sound.sh FRAMES OS_IMAGE BASIC_IMAGE COMMAND...
# COMMAND starts the program (after an emulator in a cross build).
frames="$1"
os="$2"
basic="$3"
shift 3
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
printf 'test creator\nXL/XE_ROM=%s\nBASIC_ROM=%s\n' "$os" "$basic" >"$home/.zelmorix.cfg"
(cd "$home" && HOME="$home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk \
    SDL_DISKAUDIOFILE="$home/sound.raw" SDL_DISKAUDIODELAY=23 \
    "$@" -limit 50 -frames "$frames" 2>"$home/stderr.log")
status=$?
if [ "$status" -ne 0 ]; then
    echo "zelmorix ended with status $status"
    cat "$home/stderr.log"
    exit 1
fi
if grep -q "ThreadSanitizer" "$home/stderr.log"; then
    echo "ThreadSanitizer reported:"
    cat "$home/stderr.log"
    exit 1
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
    exit 1
fi
