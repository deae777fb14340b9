#!/usr/bin/env bash
# Installs the build dependencies, builds everything in ./build and runs the whole test suite,
# then cross-builds the Windows VST3, app and installer in ./build-win and tests them under Wine,
# then builds the AddressSanitizer/UndefinedBehaviorSanitizer tree (build-asan) and runs the
# suite and the state fuzzer again under it. On a 2-core machine: about 8 minutes for the first
# part, about 11 for the Windows part and 12 more for the last.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"${JOBS:-2}"
# GUI tests need a display: a virtual one keeps the suite headless.
xvfb-run -a ctest --test-dir build --output-on-failure -j"${JOBS:-2}"
# The Debian package of the tree just tested, checked by lintian (no errors allowed) and
# desktop-file-validate: about 40 seconds once lintian is installed.
./scripts/package.sh build

# The Windows VST3, app and installer, cross-built in ./build-win and tested under Wine.
./scripts/test-windows.sh build-win

./scripts/sanitize.sh asan
