#!/usr/bin/env bash
# Builds and runs the processBlock benchmarks (Release), then prints the ratios the performance
# targets are stated in. Extra arguments go to Google Benchmark, e.g. --benchmark_filter=stereo.
# Run it on an otherwise idle machine: the figures are CPU time per frame, medians of 5 runs.
# The repetitions of all benchmarks are interleaved at random, so that a slow spell of a shared
# machine lands on the processor and on the floor alike instead of skewing one ratio.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCORVATH_BUILD_BENCHMARKS=ON
cmake --build build -j"${JOBS:-2}" --target CorvathBenchmarks

grep -m1 'model name' /proc/cpuinfo || true
./build/bench/CorvathBenchmarks --benchmark_repetitions=5 --benchmark_min_time=0.3 \
    --benchmark_enable_random_interleaving=true "$@"
