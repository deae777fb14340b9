#!/usr/bin/env bash
# Installs the built VST3 and LV2 bundles and the CLAP plug-in for the current user, into ~/.vst3,
# ~/.lv2 and ~/.clap, the folders every Linux host scans. An earlier install is replaced only once
# the new copy is complete, so a failed copy never leaves a host with half a bundle.
# Usage: scripts/install-plugins.sh [BUILD_DIR]   (default: build)
#        scripts/install-plugins.sh --remove      removes these user copies again, e.g. once the
#                                                 Debian package has installed the plug-in for
#                                                 everyone (hosts would list it twice)
set -euo pipefail
cd "$(dirname "$0")/.."

vst3_name="Corvath Transient Designer.vst3"
lv2_name="Corvath Transient Designer.lv2"
clap_name="Corvath Transient Designer.clap"

if [ "${1:-}" = --remove ]; then
  for copy in "$HOME/.vst3/$vst3_name" "$HOME/.lv2/$lv2_name" "$HOME/.clap/$clap_name"; do
    if [ -e "$copy" ]; then
      rm -rf "$copy"
      echo "Removed $copy"
    else
      echo "Not installed: $copy"
    fi
  done
  exit 0
fi

build_dir="${1:-build}"
artefacts="$build_dir/CorvathTransientDesigner_artefacts"
# Single-configuration generators put the bundles under the build type's folder.
for config in Release RelWithDebInfo Debug MinSizeRel; do
  if [ -d "$artefacts/$config" ]; then
    artefacts="$artefacts/$config"
    break
  fi
done

install_bundle() {
  local bundle="$1" destination="$2"
  if [ -z "$(find "$bundle" -name '*.so' 2>/dev/null)" ]; then
    echo "install-plugins: $bundle is missing or incomplete; build it first (see README.md)" >&2
    exit 1
  fi
  local name staging
  name="$(basename "$bundle")"
  mkdir -p "$destination"
  staging="$destination/.$name.installing"
  rm -rf "$staging"
  cp -R "$bundle" "$staging"
  rm -rf "${destination:?}/$name"
  mv "$staging" "$destination/$name"
  echo "Installed $destination/$name"
}

# A .clap is one file, not a folder: the same staged replacement, for a file.
install_file() {
  local file="$1" destination="$2"
  if [ ! -s "$file" ]; then
    echo "install-plugins: $file is missing; build it first (see README.md)" >&2
    exit 1
  fi
  local name
  name="$(basename "$file")"
  mkdir -p "$destination"
  cp "$file" "$destination/.$name.installing"
  mv "$destination/.$name.installing" "$destination/$name"
  echo "Installed $destination/$name"
}

install_bundle "$artefacts/VST3/$vst3_name" "$HOME/.vst3"
install_bundle "$artefacts/LV2/$lv2_name" "$HOME/.lv2"
install_file "$artefacts/CLAP/$clap_name" "$HOME/.clap"
