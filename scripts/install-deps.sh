#!/usr/bin/env bash
# Installs the Debian packages the build and tests need, only those that are missing.
# Usage: scripts/install-deps.sh [extra-package ...]
set -euo pipefail

packages=(
  build-essential cmake g++ make
  libgtest-dev libgmock-dev
  bison
  libcli11-dev libfmt-dev
  bash-completion zsh groff-base man-db
  clang libclang-rt-dev
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev qt6-svg-dev
  dpkg-dev file pkgconf
  python3-dev pybind11-dev python3-numpy python3-pandas python3-dask python3-pytest
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
