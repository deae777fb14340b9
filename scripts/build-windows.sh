#!/usr/bin/env bash
# Cross-builds the 64-bit Windows VST3, the standalone app and their tests on Debian with
# mingw-w64, into BUILD_DIR (default build-win). Installs what it needs from Debian first.
# Usage: ./scripts/build-windows.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build-win}"

./scripts/install-deps.sh --windows

# Debian's JUCE package configuration is found by path in a cross build; take the folder from the
# installed package rather than from its version.
juce_config="$(dpkg -L juce-modules-source | grep '/JUCEConfig\.cmake$' | head -n 1)"
if [ -z "$juce_config" ]; then
    echo "build-windows.sh: juce-modules-source installs no JUCEConfig.cmake; reinstall it" >&2
    exit 1
fi

. scripts/windows-env.sh "$build_dir"
lock="${CORVATH_BUILD_LOCK:-/tmp/corvath-build.lock}"

flock "$lock" cmake -S . -B "$build_dir" \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DJUCE_DIR="$(dirname "$juce_config")"
flock "$lock" cmake --build "$build_dir" -j"${JOBS:-2}"
