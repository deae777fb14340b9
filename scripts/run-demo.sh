#!/usr/bin/env bash
# The first command to run: installs the build dependencies, builds the plug-in and the
# command-line renderer in ./build, installs the VST3, LV2 and CLAP plug-ins for this user,
# renders the built-in demo into ./demo and says where everything is.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
# Only what the demo needs; ./scripts/test.sh builds the rest.
cmake --build build -j"${JOBS:-2}" \
  --target CorvathTransientDesigner_VST3 CorvathLv2 CorvathTransientDesigner_CLAP corvath-render
./scripts/install-plugins.sh build

echo
"$root/build/cli/corvath-render" --demo "$root/demo"

cat <<SUMMARY

Everything is in place:
  renderer        $root/build/cli/corvath-render   (try --help)
  VST3 plug-in    $HOME/.vst3/Corvath Transient Designer.vst3
  LV2 plug-in     $HOME/.lv2/Corvath Transient Designer.lv2
  CLAP plug-in    $HOME/.clap/Corvath Transient Designer.clap
  demo files      $root/demo/
Rescan plug-ins in your host and insert "Corvath Transient Designer" on a mono or stereo track.
SUMMARY
