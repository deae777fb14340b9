#!/usr/bin/env bash
# Installs the Debian packages needed to build, test and benchmark the plug-in; with --windows
# also those of the Windows cross build, its tests under Wine and its installer.
# Does nothing when every package is already present; uses sudo only when not root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang
  libclang-rt-dev llvm               # sanitizer and libFuzzer runtimes, llvm-symbolizer (scripts/sanitize.sh)
  juce-modules-source                # the framework sources, found with find_package(JUCE)
  patch                              # applies cmake/juce-vst3-state-trailer.patch to the VST3 client's copy
  libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev
  libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev libgl-dev
  libflac-dev libogg-dev libvorbis-dev # the tests' own FLAC/Ogg writer (the framework's); the renderer adds FLAC comments with libFLAC
  libsndfile1-dev                    # the renderer reads and writes every audio file through it
  libmpg123-dev                      # ... and decodes MP3 with the decoder libsndfile uses
  sox libsox-fmt-all time            # the renderer's tests decode with sox; scripts/bench.sh compares with it
  flac                               # the renderer's tests write Ogg FLAC with it
  libcurl4-gnutls-dev libgtk-3-dev libwebkit2gtk-4.0-dev # referenced by Debian's JUCE config
  lv2-dev lilv-utils libsuil-dev     # LV2 headers and lv2_validate; lv2ls, lv2info, lv2apply for the bundle checks
  sordi                              # lv2_validate reads the bundle with it
  dpf-source                         # CLAP's headers (in DPF's source tree): the .clap's front end,
                                     # also for the Windows cross build, which reads them from here
  qtractor                           # a CLAP host: its plug-in scanner lists the built .clap (a test)
  man-db                             # the install tests render the manuals with man
  strace                             # the renderer tests count the system calls of its batch checks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth                         # GUI tests and editor snapshots run headless
  fonts-dejavu-core                  # a font for the editor's text and the renderer's plots
  locales                            # de_DE.UTF-8 below: the decimal-comma tests
)

if [ "${1:-}" = "--windows" ]; then
  packages+=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix # the posix thread model: std::thread
    libz-mingw-w64-dev               # zlib for the framework's core, linked statically
    wine wine64                      # runs the Windows tests and the installer
    nsis zip                         # build the installer and the VST3 archive
  )
elif [ $# -gt 0 ]; then
  echo "usage: $0 [--windows]" >&2
  exit 2
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

if [ ${#missing[@]} -eq 0 ]; then
  echo "All build dependencies are installed."
else
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests run the plug-in under a locale with decimal commas, as some hosts set it.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  echo "Generating the de_DE.UTF-8 locale"
  "${sudo_cmd[@]}" sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE\.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo_cmd[@]}" locale-gen
fi
