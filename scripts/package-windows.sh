#!/usr/bin/env bash
# Packs the Windows build into dist/: the 64-bit installer
# CorvathTransientDesigner-<version>-win64-setup.exe and a .zip of the VST3 bundle for users who
# install plug-ins by hand. Builds BUILD_DIR (default build-win) first if needed.
# Usage: ./scripts/package-windows.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build-win}"

./scripts/build-windows.sh "$build_dir"
. scripts/windows-env.sh "$build_dir"

version="$(windows_setting VERSION)"
vst3_bundle="$(windows_setting VST3_BUNDLE)"
license="$(windows_setting LICENSE_FILE)"
for needed in "$license" "$vst3_bundle" "$(windows_setting CLAP_FILE)" "$(windows_setting STANDALONE)"; do
    if [ ! -e "$needed" ]; then
        echo "package-windows.sh: $needed is missing; the installer needs it" >&2
        exit 1
    fi
done

mkdir -p dist
installer="$PWD/dist/CorvathTransientDesigner-$version-win64-setup.exe"
zip="$PWD/dist/CorvathTransientDesigner-$version-win64-vst3.zip"

# Written under temporary names and moved into place complete, so a failed run leaves no
# half-written package behind.
tmp_installer="$installer.partial"
tmp_zip="$zip.partial"
trap 'rm -f "$tmp_installer" "$tmp_zip"' EXIT

makensis -V2 -DSETTINGS="$WINDOWS_BUILD_DIR/installer-settings.nsh" -DOUTFILE="$tmp_installer" packaging/windows/installer.nsi
(cd "$(dirname "$vst3_bundle")" && zip -q -r -X "$tmp_zip" "$(basename "$vst3_bundle")")

mv -f "$tmp_installer" "$installer"
mv -f "$tmp_zip" "$zip"
echo "$installer"
echo "$zip"
