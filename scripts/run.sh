#!/usr/bin/env bash
# Installs what is missing, builds everything (Release) and runs the GPU demo
# guest program headless through psx-run; the picture it showed is written to
# build/gpu_demo.png and the whole VRAM to build/gpu_demo_vram.png.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
build/bin/psx-run --exe build/guest/gpu_demo.exe --frames 60 \
  --png build/gpu_demo.png --vram-png build/gpu_demo_vram.png "$@"
echo "picture written to $PWD/build/gpu_demo.png (VRAM: $PWD/build/gpu_demo_vram.png)"
