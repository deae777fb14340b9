# Sourced by the Windows scripts: the Wine setup every build, test and install run shares.
# Usage: . scripts/windows-env.sh BUILD_DIR

# A prefix of the build tree's own (created on first use, about 10 s): nothing of the user's
# ~/.wine is touched, and a fresh tree starts from a fresh Windows.
WINDOWS_BUILD_DIR="$(realpath -m "$1")"
export WINEPREFIX="$WINDOWS_BUILD_DIR/wineprefix"
export WINEARCH=win64
# No .NET or Internet Explorer replacement: Wine would offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG="${WINEDEBUG:--all}"

# Creates the prefix and waits until Wine has finished setting it up.
windows_prefix_ready() {
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "Creating the Wine prefix $WINEPREFIX"
        wineboot --init >/dev/null 2>&1
    fi
    wineserver --wait
}

# Wine keeps one server per prefix; a server started with a display must not serve a run
# without one (and the other way round).
windows_stop_wine() {
    wineserver --kill 2>/dev/null || true
    wineserver --wait 2>/dev/null || true
}

# One value the build wrote for the installer (product names, version, artefacts).
windows_setting() {
    sed -n "s/^!define $1 \"\(.*\)\"$/\1/p" "$WINDOWS_BUILD_DIR/installer-settings.nsh"
}
