#!/usr/bin/env bash
# Release build of everything into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVANE_SANITIZE=OFF >/dev/null
cmake --build build
