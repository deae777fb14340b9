#!/usr/bin/env bash
# Installs the build dependencies, builds everything in ./build and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"${JOBS:-2}"
# GUI tests need a display: a virtual one keeps the suite headless.
xvfb-run -a ctest --test-dir build --output-on-failure -j"${JOBS:-2}"
