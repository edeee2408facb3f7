#!/usr/bin/env bash
# Builds the test configuration (AddressSanitizer + UBSan) into build-test/ and
# runs the whole suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVANE_SANITIZE=ON -DKELVANE_BENCH=OFF >/dev/null
cmake --build build-test
cd build-test
ctest --output-on-failure -j"$(nproc)" "$@"
