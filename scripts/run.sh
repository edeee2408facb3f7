#!/usr/bin/env bash
# Installs what is missing, builds everything (Release) and runs the guest demo
# program headless through the runtime.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
if [ -x build/bin/psx-run ]; then
  exec build/bin/psx-run --exe build/guest/hello.exe --frames 60 "$@"
fi
echo "built: build/ (the headless runner is not part of this build yet)"
