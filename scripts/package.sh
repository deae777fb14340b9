#!/usr/bin/env bash
# Builds the Debian package dist/corvath-transient-designer_<version>_<arch>.deb from a Release
# build tree with CPack, then checks it as Debian would: lintian (any error fails), the desktop
# entry through desktop-file-validate, and the list of what it installs.
# Usage: scripts/package.sh [BUILD_DIR]   (default: build; configured as Release if missing)
# Install the result with: sudo apt-get install ./dist/corvath-transient-designer_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${1:-build}"

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

./scripts/install-deps.sh
checkers=()
for p in lintian desktop-file-utils; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || checkers+=("$p")
done
if [ ${#checkers[@]} -gt 0 ]; then
  echo "Installing: ${checkers[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${checkers[@]}"
fi

# Only an optimised build without instrumentation may reach users.
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release
fi
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build_dir/CMakeCache.txt"; }
if [ "$(cache_value CMAKE_BUILD_TYPE)" != Release ]; then
  echo "package.sh: $build_dir is a '$(cache_value CMAKE_BUILD_TYPE)' build; packages are made from Release builds" >&2
  exit 1
fi
for option in CORVATH_SANITIZERS CORVATH_TSAN CORVATH_FUZZER; do
  case "$(cache_value "$option")" in
    ON | TRUE | YES | 1)
      echo "package.sh: $build_dir is built with $option; packages are made from uninstrumented builds" >&2
      exit 1
      ;;
  esac
done

# What the package ships, and nothing else (make skips what is up to date).
cmake --build "$build_dir" -j"${JOBS:-2}" --target \
  CorvathTransientDesigner_VST3 CorvathLv2 CorvathTransientDesigner_CLAP \
  CorvathTransientDesigner_Standalone \
  corvath-render CorvathDocs

staging="$(mktemp -d)"
trap 'rm -rf "$staging"' EXIT
cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$staging"
mkdir -p dist
deb="$(find "$staging" -maxdepth 1 -name '*.deb')"
mv "$deb" dist/
deb="dist/$(basename "$deb")"

echo
dpkg-deb --info "$deb"
echo
dpkg-deb --contents "$deb"

echo
unpacked="$staging/unpacked"
dpkg-deb --extract "$deb" "$unpacked"
desktop-file-validate "$unpacked"/usr/share/applications/*.desktop
echo "desktop-file-validate: no complaints"

echo
# Errors fail the package; warnings are printed for review.
lintian --info --fail-on error "$deb"
echo "lintian: no errors"

echo
echo "Built $deb"
echo "Install it with: sudo apt-get install ./$deb"
