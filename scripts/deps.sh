#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need, when any is missing.
set -euo pipefail
pkgs=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-translations-l10n libgl-dev libxcb1-dev qtkeychain-qt6-dev
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  libssl-dev libsqlite3-dev libcpp-httplib-dev
  libswe-dev swe-basic-data
  fonts-noto-cjk fonts-arphic-ukai xvfb xauth
  desktop-file-utils appstream
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
