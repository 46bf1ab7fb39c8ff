#!/bin/sh
# Builds the libFuzzer targets (fuzz/) with clang, AddressSanitizer and UBSan in build-fuzz/,
# then runs each target for a while on its corpus (build-fuzz/corpus/NAME, with the seeds of
# build-fuzz/seeds/NAME beside it), several at once. Crash, leak, timeout and UB inputs go to
# build-fuzz/findings/NAME/, each run's output to build-fuzz/logs/NAME.log. Prints one line per
# target (executions, final coverage, findings) and exits non-zero when a target found anything.
#   tools/fuzz.sh [--smoke] [--seconds N] [--jobs J] [TARGET...]
#   --smoke      a few seconds per target (as CI runs it)
#   --seconds N  time per target (default 60; 4 with --smoke)
#   --jobs J     targets run at once (default: all cores)
#   --keep-going a target goes on after a finding (libFuzzer's fork mode), to find more than one
#   TARGET       names such as disk_read or cart (default: all)
set -e
cd "$(dirname "$0")/.."
root="$PWD"
build="$root/build-fuzz"

# One target's run (the script calls itself for each, several at once).
if [ "$1" = "--run-one" ]; then
    name="$2" seconds="$3" mode="$4"
    case "$name" in
    disk_read | disk_write | zip) max_len=24000 ;;
    state) max_len=140000 ;;
    cart) max_len=9000 ;;
    detect) max_len=16000 ;;
    *) max_len=4096 ;;
    esac
    corpus="$build/corpus/$name" more=""
    case "$mode" in
    smoke) # the seeds alone and a fixed seed, so that CI's run does not depend on earlier runs
        corpus="$build/smoke-corpus/$name"
        rm -rf "$corpus"
        more="-seed=1" ;;
    keep-going) more="-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1" ;;
    esac
    mkdir -p "$corpus" "$build/findings/$name" "$build/logs"
    tmp="$build/tmp/$name"
    rm -rf "$tmp"
    mkdir -p "$tmp"
    set +e
    # shellcheck disable=SC2086 # $more is a list of options
    TMPDIR="$tmp" UBSAN_OPTIONS=print_stacktrace=1 "$build/fuzz/fuzz_$name" -max_total_time="$seconds" \
        -timeout=5 -rss_limit_mb=2048 -max_len="$max_len" -close_fd_mask=3 -print_final_stats=1 $more \
        -artifact_prefix="$build/findings/$name/" "$corpus" "$build/seeds/$name" >"$build/logs/$name.log" 2>&1
    echo $? >"$build/logs/$name.rc"
    rm -rf "$tmp"
    exit 0
fi

seconds="" jobs="$(nproc)" smoke=0 mode=normal targets=""
while [ $# -gt 0 ]; do
    case "$1" in
    --smoke) smoke=1 mode=smoke ;;
    --keep-going) mode=keep-going ;;
    --seconds) seconds="$2"; shift ;;
    --jobs) jobs="$2"; shift ;;
    -*) echo "usage: tools/fuzz.sh [--smoke] [--seconds N] [--jobs J] [TARGET...]" >&2; exit 2 ;;
    *) targets="$targets $1" ;;
    esac
    shift
done
[ -n "$seconds" ] || { [ "$smoke" = 1 ] && seconds=4 || seconds=60; }

tools/setup.sh clang libclang-rt-14-dev
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-dummy}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELMORIX_FUZZ=ON \
    -DZELMORIX_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs" >"$build/build.log" 2>&1 || { cat "$build/build.log"; exit 1; }

if [ -z "$targets" ]; then
    for f in "$build"/fuzz/fuzz_*; do
        n="${f##*/fuzz_}"
        [ -x "$f" ] && [ "$n" != make_seeds ] && targets="$targets $n"
    done
fi
for t in $targets; do
    [ -x "$build/fuzz/fuzz_$t" ] || { echo "no fuzz target '$t'" >&2; exit 2; }
    rm -f "$build/logs/$t.rc"
done
echo "Fuzzing$targets: $seconds s each, $jobs at once"
printf '%s\n' $targets | xargs -P "$jobs" -I{} "$0" --run-one {} "$seconds" "$mode"

# What each found: the kind of its report, from libFuzzer's and the sanitizers' lines.
status=0
for t in $targets; do
    log="$build/logs/$t.log"
    rc="$(cat "$build/logs/$t.rc" 2>/dev/null || echo 1)"
    execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
    [ -n "$execs" ] || execs="$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$log" | tail -1)" # fork mode
    cov="$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)"
    ft="$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)"
    found="nothing found"
    crashes="$(sed -n 's/.*oom\/timeout\/crash: \([0-9\/]*\).*/\1/p' "$log" | tail -1)"
    if [ -n "$crashes" ] && [ "$crashes" != 0/0/0 ]; then # fork mode goes on after findings
        found="FOUND oom/timeout/crash: $crashes (in build-fuzz/findings/$t/)"
        status=1
    elif [ "$rc" != 0 ]; then
        # The first report line: a sanitizer's, UB, the harness's guard or own checks, libFuzzer's.
        reports='ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer): [a-z -]+'
        reports="$reports|runtime error|==fuzz (guard|check)=="
        kind="$(grep -o -m1 -E "$reports" "$log" | head -1)"
        artifact="$(sed -n 's/.*Test unit written to //p' "$log" | tail -1)"
        found="FOUND ${kind:-a failure (exit $rc)}${artifact:+: $artifact}"
        status=1
    fi
    printf '%-11s execs: %-9s cov: %-6s ft: %-6s %s\n' "$t" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$found"
done
[ "$status" = 0 ] || echo "Fuzzing found faults: see build-fuzz/logs/ and build-fuzz/findings/"
exit "$status"
