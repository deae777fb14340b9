#!/usr/bin/env bash
# The Windows part of the test command. Cross-builds and packages BUILD_DIR (default build-win),
# then, under Wine on a virtual display:
#   1. the unit tests, the hosted-VST3 tests and the CLAP test host of the build tree (ctest);
#   2. a launch of the standalone app (Wine has no sound card here: it must start and stay up);
#   3. the installer, silently into a fresh Wine prefix: the files land where they belong, the
#      hosted tests find the installed VST3 in the default folder, and the registered
#      uninstaller removes everything again.
# Usage: ./scripts/test-windows.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build-win}"

# Wall-clock time per phase since the start, for the CI budget (kept across the re-run on Xvfb).
export CORVATH_WINDOWS_TEST_START="${CORVATH_WINDOWS_TEST_START:-$(date +%s)}"
phase() { echo "== test-windows.sh: $1 done after $(($(date +%s) - CORVATH_WINDOWS_TEST_START))s"; }
fail() {
    echo "test-windows.sh: $*" >&2
    exit 1
}

check_standalone() {
    local app
    app="$(windows_setting STANDALONE)"
    wine "$app" >/dev/null 2>&1 &
    local launched=$!
    # A crash or a refusal to start ends the process early.
    sleep 10
    kill -0 "$launched" 2>/dev/null || fail "the standalone app $app exited within 10 s of its launch"
    windows_stop_wine
    { wait "$launched"; } 2>/dev/null || true
}

# The value of one entry of the uninstaller's registry key, or nothing.
uninstall_entry() {
    wine reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$company $product" \
        /v "$1" /reg:64 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_SZ *//p"
}

check_installer() {
    local installer host_tests
    installer="dist/CorvathTransientDesigner-$(windows_setting VERSION)-win64-setup.exe"
    host_tests="$(find "$build_dir/tests/host" -name CorvathHostTests.exe | head -n 1)"
    product="$(windows_setting PRODUCT)"
    company="$(windows_setting COMPANY)"

    # A fresh prefix: a machine that has never seen the plug-in.
    windows_stop_wine
    export WINEPREFIX="$WINDOWS_BUILD_DIR/wineprefix-installer"
    rm -rf "$WINEPREFIX"
    windows_prefix_ready

    wine "$installer" /S
    wineserver --wait
    local drive_c="$WINEPREFIX/drive_c"
    local app_dir="$drive_c/Program Files/$company/$product"
    local vst3_bundle="$drive_c/Program Files/Common Files/VST3/$product.vst3"
    local clap_file="$drive_c/Program Files/Common Files/CLAP/$product.clap"
    local menu_entry="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$company/$product.lnk"
    local built_module
    built_module="$(windows_setting VST3_BUNDLE)/Contents/x86_64-win/$product.vst3"
    for installed in "$app_dir/$product.exe" "$app_dir/LICENSE.txt" "$app_dir/THIRD-PARTY-NOTICES.txt" \
        "$vst3_bundle/Contents/x86_64-win/$product.vst3" "$clap_file" "$menu_entry"; do
        [ -f "$installed" ] || fail "the installer did not install $installed"
    done
    cmp -s "$built_module" "$vst3_bundle/Contents/x86_64-win/$product.vst3" ||
        fail "the installed VST3 differs from the one built"
    cmp -s "$(windows_setting CLAP_FILE)" "$clap_file" || fail "the installed CLAP differs from the one built"

    CORVATH_HOST_TEST_INSTALLED=1 wine "$host_tests" --gtest_brief=1 ||
        fail "the hosted tests failed on the VST3 installed in the default folder"

    local uninstaller
    uninstaller="$(uninstall_entry UninstallString | tr -d '"')"
    [ -n "$uninstaller" ] || fail "the installer registered no uninstaller"
    # The uninstaller copies itself away and returns at once: wait for every Wine process.
    wine "$uninstaller" /S
    wineserver --wait
    for removed in "$app_dir" "$vst3_bundle" "$clap_file" "$menu_entry" "$drive_c/Program Files/$company"; do
        [ ! -e "$removed" ] || fail "the uninstaller left $removed behind"
    done
    [ -z "$(uninstall_entry DisplayName)" ] || fail "the uninstaller left its registry key behind"
}

if [ "${2:-}" != "--on-display" ]; then
    ./scripts/package-windows.sh "$build_dir"
    phase "build and package"
    # Everything under Wine runs on one virtual display, with a Wine server started for it.
    . scripts/windows-env.sh "$build_dir"
    windows_stop_wine
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build_dir" --on-display
fi

. scripts/windows-env.sh "$build_dir"
trap windows_stop_wine EXIT
windows_prefix_ready

ctest --test-dir "$build_dir" --output-on-failure -j"${JOBS:-2}"
phase "unit and hosted-VST3 tests"

check_standalone
phase "standalone launch"

check_installer
phase "installer"
