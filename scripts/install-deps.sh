#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Safe to run again:
# apt-get runs only when something is missing.
# The list also holds what parts not built yet will use (SDL2, toml++, fmt, stb,
# Dear ImGui, libwebp, xxHash, Xvfb and Mesa for window and OpenGL tests,
# xdotool for key presses into a window under Xvfb, zenity for the launcher's
# file pickers), so a machine set up once
# keeps working as they land.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build ccache pkg-config lld
  libsdl2-dev libtomlplusplus-dev libfmt-dev libstb-dev libimgui-dev
  zlib1g-dev libwebp-dev libjpeg62-turbo-dev libxxhash-dev liblzma-dev libflac-dev libzstd-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  binutils-mipsel-linux-gnu gcc-mipsel-linux-gnu
  xvfb xauth libgl1-mesa-dri libgl-dev xdotool zenity
  libfreetype-dev fonts-noto-color-emoji fonts-lato fonts-vlgothic fonts-symbola
  xdelta3
)
missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
