#!/bin/sh
# The cost of the emulator on ARM in executed ARM instructions, exact and repeatable: the
# benchmark programs, cross-built for ARM (tools/test.sh --arm makes the build), run whole under
# qemu-arm with the instruction-counting plugin (tools/arm_insn_plugin.sh), each at two sizes;
# the difference divided by the difference in size is the cost of one frame, one second of
# sound or one emulated 6502 cycle, free of start-up costs and of any marker code. No audio
# device is opened, so no audio thread adds to the counts. The last line is the figure CI keeps
# and tools/test.sh --arm holds against bench/arm_baseline.txt: a shown frame (drawn and copied
# to the host surface) plus the synthesis of one PAL frame's sound (a fiftieth of a second's).
set -e
cd "$(dirname "$0")/.."
build="${ZELMORIX_ARM_BUILD:-build-arm/build}"
sysroot="${ZELMORIX_ARM_SYSROOT:-$PWD/build-arm/sysroot}"
tools/setup.sh libglib2.0-dev >/dev/null
plugin="$(tools/arm_insn_plugin.sh build-arm/plugin | tail -n 1)"
cmake --build "$build" --target bench_frame bench_sound bench_cpu -j"$(nproc)" >/dev/null
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=none

# Instructions of one whole run of a benchmark program with the given arguments.
count() {
    prog="$1"
    shift
    qemu-arm -L "$sysroot" -plugin "$plugin,inline=on" -d plugin "$build/bench/$prog" "$@" 2>&1 >/dev/null |
        sed -n 's/^insns: //p'
}

# per UNIT_NAME: (count at size B - count at size A) / ((B - A) * scale)
per() {
    awk -v a="$1" -v b="$2" -v n="$3" 'BEGIN { printf "%.0f", (b - a) / n }'
}

for kind in shown drawn skipped; do
    a=$(count bench_frame "$kind" 100)
    b=$(count bench_frame "$kind" 300)
    echo "arm_instructions_per_${kind}_frame: $(per "$a" "$b" 200)"
    [ "$kind" = shown ] && shown=$(per "$a" "$b" 200)
done
a=$(count bench_sound 2)
b=$(count bench_sound 6)
sound=$(per "$a" "$b" 4)
a=$(count bench_sound 2 silent)
b=$(count bench_sound 6 silent)
machine=$(per "$a" "$b" 4)
echo "arm_instructions_per_second_of_sound: $sound (the machine playing it: $machine, the synthesis: $((sound - machine)))"
cycles=$(qemu-arm -L "$sysroot" "$build/bench/bench_cpu" 1 | sed -n 's/^cycles_per_run: //p')
a=$(count bench_cpu 1)
b=$(count bench_cpu 2)
echo "arm_instructions_per_6502_cycle: $(awk -v a="$a" -v b="$b" -v c="$cycles" 'BEGIN { printf "%.2f", (b - a) / c }')"
echo "arm_instructions_per_shown_frame_with_sound: $(awk -v f="$shown" -v s="$((sound - machine))" 'BEGIN { printf "%.0f", f + s / 50 }')"
