#!/usr/bin/env bash
# Two benchmarks, on an otherwise idle machine:
#   scripts/bench.sh [ARGS]        the processBlock benchmarks (Release), then the ratios the
#                                  performance targets are stated in. ARGS go to Google Benchmark,
#                                  e.g. --benchmark_filter=stereo. CPU time per frame, medians of 5
#                                  runs, the repetitions interleaved at random, so that a slow spell
#                                  of a shared machine lands on the processor and on the floor alike.
#   scripts/bench.sh render [PAIRS] corvath-render against sox on a 10-minute 24-bit stereo WAV:
#                                  `--punch 60 --speed 30` against `sox in.wav out.wav gain -1`, run
#                                  in pairs (default 7) in alternating order, each pair's ratio of
#                                  CPU time (user + system); prints the median ratio.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

if [ "${1:-}" != render ]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCORVATH_BUILD_BENCHMARKS=ON
    cmake --build build -j"${JOBS:-2}" --target CorvathBenchmarks

    grep -m1 'model name' /proc/cpuinfo || true
    ./build/bench/CorvathBenchmarks --benchmark_repetitions=5 --benchmark_min_time=0.3 \
        --benchmark_enable_random_interleaving=true "$@"
    exit 0
fi

pairs="${2:-7}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"${JOBS:-2}" --target corvath-render

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# Pink noise: a detector that crosses the envelopes all the time (the shaper's hardest case) and
# no run of digital silence that a reader or writer could skip through.
sox -n -r 48000 -c 2 -b 24 "$scratch/in.wav" synth 600 pinknoise vol 0.3

# CPU seconds (user + system) of one command, which must succeed.
cpu_seconds() {
    if ! /usr/bin/time -f '%U %S' -o "$scratch/time" "$@" >/dev/null 2>"$scratch/errors"; then
        cat "$scratch/errors" >&2
        echo "bench.sh: $1 failed" >&2
        exit 1
    fi
    awk 'END { printf "%.3f\n", $1 + $2 }' "$scratch/time"
}
render=(./build/cli/corvath-render "$scratch/in.wav" -o "$scratch/out.wav" --punch 60 --speed 30 -q -f)
reference=(sox "$scratch/in.wav" "$scratch/out-sox.wav" gain -1)

grep -m1 'model name' /proc/cpuinfo || true
ratios=()
for ((pair = 1; pair <= pairs; pair++)); do
    if ((pair % 2)); then
        ours="$(cpu_seconds "${render[@]}")"
        theirs="$(cpu_seconds "${reference[@]}")"
    else
        theirs="$(cpu_seconds "${reference[@]}")"
        ours="$(cpu_seconds "${render[@]}")"
    fi
    ratio="$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.3f", a / b }')"
    echo "pair $pair: corvath-render ${ours} s, sox ${theirs} s, ratio $ratio"
    ratios+=("$ratio")
done
printf '%s\n' "${ratios[@]}" | sort -n |
    awk '{ r[NR] = $1 } END { m = (NR % 2) ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2;
                             printf "median ratio (corvath-render / sox): %.3f (target at most 1.1)\n", m }'
