#!/usr/bin/env bash
# Installs what is missing, builds everything (Release), writes a small disc
# holding the GPU demo guest program and boots it through brightmoor with the
# project's boot ROM: in a window when a display is there, else headless. The
# demo runs until the window is closed or, after KELVANE_RUN_SECONDS (5), it
# gets SIGINT, which ends the run cleanly (exit trace in
# build/psx_cps_exit_trace.json, memory cards flushed beside the executable).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
build/bin/mkpsxdisc build/gpu_demo.iso build/guest/gpu_demo.exe
cd build
mode=(--headless)
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then mode=(--no-launcher); fi
status=0
timeout -s INT "${KELVANE_RUN_SECONDS:-5}" bin/brightmoor "${mode[@]}" --bios bin/kelvane-bootrom.bin \
  --disc gpu_demo.iso "$@" || status=$?
# timeout reports 124 when it had to stop the run; the program itself ended cleanly then.
if [ "$status" -ne 0 ] && [ "$status" -ne 124 ]; then exit "$status"; fi
echo "exit trace written to $PWD/psx_cps_exit_trace.json"
