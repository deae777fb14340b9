#!/usr/bin/env bash
# Sanitizer builds in their own trees, next to the normal ./build:
#   scripts/sanitize.sh asan   clang + AddressSanitizer + UndefinedBehaviorSanitizer in build-asan:
#                              the whole test suite, then the state and audio file fuzzers for a
#                              bounded count
#   scripts/sanitize.sh tsan   clang + ThreadSanitizer in build-tsan: the host-thread stress test,
#                              and the CLAP and LV2 front ends with their window and the audio
#                              thread at work at once
#   scripts/sanitize.sh all    both
# FUZZ_RUNS (default 50000) bounds the state fuzzer by count, never by time; AUDIO_FUZZ_RUNS
# (default 30000, about half a minute; 0 replays the seeds only) the audio file fuzzer's mutations.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="${JOBS:-2}"
fuzz_runs="${FUZZ_RUNS:-50000}"
audio_fuzz_runs="${AUDIO_FUZZ_RUNS:-30000}"
# Shared with the other engineers' builds on this machine; harmless elsewhere.
lock="${CORVATH_BUILD_LOCK:-/tmp/corvath-build.lock}"

locked() { flock "$lock" "$@"; }

# Wall-clock time per phase, for the CI budget.
phase() { echo "== sanitize.sh: $1 done after ${SECONDS}s"; }

configure() {
    local tree="$1"; shift
    # Line tables only: readable stack traces at little cost to build time.
    CC=clang CXX=clang++ CFLAGS=-gline-tables-only CXXFLAGS=-gline-tables-only \
        locked cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=Release -DCORVATH_BUILD_BENCHMARKS=OFF "$@"
}

# A display for the editor tests; xvfb-run is not needed when one is already there.
with_display() {
    if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a "$@"; fi
}

run_asan() {
    configure build-asan -DCORVATH_SANITIZERS=ON -DCORVATH_FUZZER=ON
    locked cmake --build build-asan -j"$jobs"
    phase "ASan/UBSan build"

    # Any report fails the run: halt on the first error, leaks included.
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
    # The suppressions name framework and library code only, each with its reason.
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/tests/ubsan.supp"
    export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
    with_display ctest --test-dir build-asan --output-on-failure -j"$jobs"
    phase "ASan/UBSan test suite"

    # Mutate into a scratch copy of the corpus so a run never rewrites the repository's seeds.
    local scratch
    scratch="$(mktemp -d)"
    trap 'rm -rf "$scratch"' RETURN
    echo "Fuzzing setStateInformation for $fuzz_runs runs"
    with_display build-asan/tests/fuzz/CorvathStateFuzzer -runs="$fuzz_runs" -seed=1 -max_len=4096 \
        -artifact_prefix="$scratch/" "$scratch" tests/fuzz/corpus
    phase "state fuzzer"

    # The audio reading path: every seed once, then mutations of them, bounded by count. The
    # memory and time limits make a header that claims billions a failure, not a slow pass.
    with_display build-asan/tests/fuzz/CorvathAudioFileFuzzer -rss_limit_mb=1024 -timeout=10 tests/fuzz/corpus-audio/*
    # Then mutations of them, bounded by count (seeded, so a failure here is repeatable).
    if [ "$audio_fuzz_runs" -gt 0 ]; then
        local audio_scratch
        audio_scratch="$(mktemp -d)"
        echo "Fuzzing the audio file reader for $audio_fuzz_runs runs"
        with_display build-asan/tests/fuzz/CorvathAudioFileFuzzer -runs="$audio_fuzz_runs" -seed=1 -max_len=8192 \
            -rss_limit_mb=1024 -timeout=10 -artifact_prefix="$audio_scratch/" "$audio_scratch" tests/fuzz/corpus-audio
        rm -rf "$audio_scratch"
    fi
    phase "audio file fuzzer"
}

run_tsan() {
    configure build-tsan -DCORVATH_TSAN=ON
    locked cmake --build build-tsan -j"$jobs" --target CorvathReliabilityTests CorvathClapHostTests CorvathLv2Tests
    phase "TSan build"

    # The suppressions file, when there is one, names framework code only, each with its reason.
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
    [ -f tests/tsan.supp ] && TSAN_OPTIONS="$TSAN_OPTIONS:suppressions=$PWD/tests/tsan.supp"
    export TSAN_OPTIONS
    with_display build-tsan/tests/CorvathReliabilityTests --gtest_filter='ProcessorStress.*'
    with_display build-tsan/tests/clap/CorvathClapHostTests --gtest_filter='ClapThreads.*:ClapThreadContract.*'
    with_display build-tsan/tests/lv2/CorvathLv2Tests --gtest_filter='Lv2Threads.*'
    phase "TSan tests"
}

case "${1:-asan}" in
    asan) run_asan ;;
    tsan) run_tsan ;;
    all) run_asan && run_tsan ;;
    *) echo "usage: $0 [asan|tsan|all]" >&2; exit 2 ;;
esac
