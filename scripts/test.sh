#!/usr/bin/env bash
# Builds the test configuration (AddressSanitizer + UBSan) into build-test/ and
# runs the whole suite.
set -euo pipefail
cd "$(dirname "$0")/.."
t0=$SECONDS
scripts/install-deps.sh
t1=$SECONDS
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVANE_SANITIZE=ON -DKELVANE_BENCH=OFF >/dev/null
cmake --build build-test
t2=$SECONDS
cd build-test
# GL tests draw with Mesa's software rasteriser on a virtual X display; under
# this script a missing GL context fails them instead of skipping.
export LIBGL_ALWAYS_SOFTWARE=1 KELVANE_GL_REQUIRED=1
# With a display SDL would reach for a session bus through X11 autolaunch.
export DBUS_SESSION_BUS_ADDRESS=disabled:
status=0
# The leak checker's tracer now and then crashes at exit in a process that
# loaded Mesa's software driver, failing a test whose cases all passed (the
# render-thread cases, whose processes end with the most threads, meet it
# most): a failed test runs up to twice more, so only a failure that repeats
# counts.
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure --repeat until-pass:3 -j"$(nproc)" "$@" || status=$?
echo "test.sh: dependencies $((t1 - t0)) s, build $((t2 - t1)) s, tests $((SECONDS - t2)) s"
exit "$status"
