#!/usr/bin/env bash
# Runs the libFuzzer targets under fuzz/ with AddressSanitizer and UBSan.
#
#   scripts/fuzz.sh NAME SECONDS   one target (e.g. cue, chd, spu)
#   scripts/fuzz.sh all SECONDS    every target, FUZZ_JOBS (default 4) at a time
#   scripts/fuzz.sh list           the target names
#
# Builds with clang in build-fuzz (installs clang-14 from apt when missing).
# Each target starts from fuzz/<name>/corpus, with fuzz/<name>/dict as its
# dictionary when there is one; new inputs go to
# build-fuzz/corpus/<name>, findings to build-fuzz/findings/<name>/ and logs to
# build-fuzz/logs/<name>.log. Copy a fixed finding into fuzz/<name>/crashes/ so
# the test suite replays it. Exit status is non-zero when any target found a fault.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
[[ $# -ge 1 ]] || usage

targets() { for d in fuzz/*/; do d=${d%/}; d=${d#fuzz/}; [[ $d != common ]] && echo "$d"; done; }
if [[ $1 == list ]]; then targets; exit 0; fi
[[ $# -eq 2 && $2 =~ ^[0-9]+$ ]] || usage
name=$1 seconds=$2

if ! command -v clang++-14 >/dev/null || ! ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
    echo "fuzz.sh: installing clang-14" >&2
    sudo=; [[ $(id -u) -ne 0 ]] && sudo=sudo
    $sudo apt-get install -y --no-install-recommends clang-14 libclang-rt-14-dev
fi

build=build-fuzz
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
if [[ ! -f $build/build.ninja ]]; then
    CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKELVANE_SANITIZE=ON -DKELVANE_FUZZ=ON -DKELVANE_TESTS=OFF -DKELVANE_BENCH=OFF >/dev/null
fi
target=fuzz_all
if [[ $name != all ]]; then
    [[ -d fuzz/$name ]] || { echo "fuzz.sh: no target '$name' (see: scripts/fuzz.sh list)" >&2; exit 2; }
    target=fuzz_$name
fi
# Several runs may share the build dir: one build at a time.
flock "$build/.build-lock" cmake --build "$build" --target "$target" -j "${FUZZ_BUILD_JOBS:-4}"

# One target for `seconds`; 0 when it ended without a finding.
run_one() {
    local t=$1 corpus=$build/corpus/$1 findings=$build/findings/$1 dict=()
    mkdir -p "$corpus" "$findings" "$build/logs"
    [[ -f fuzz/$t/dict ]] && dict=(-dict="fuzz/$t/dict")
    ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "$build/bin/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=20 \
        -max_len=65536 "${dict[@]}" -artifact_prefix="$findings/" "$corpus" "fuzz/$t/corpus" >"$build/logs/$t.log" 2>&1
}

if [[ $name != all ]]; then
    if run_one "$name"; then echo "$name: no finding"; else echo "$name: FINDING, see $build/logs/$name.log"; exit 1; fi
    exit 0
fi

jobs_max=${FUZZ_JOBS:-4}
mkdir -p "$build/logs"
for t in $(targets); do
    while [[ $(jobs -rp | wc -l) -ge $jobs_max ]]; do wait -n || true; done
    rm -f "$build/logs/$t.status"
    (if run_one "$t"; then echo ok; else echo finding; fi >"$build/logs/$t.status") &
done
wait
status=0
for t in $(targets); do
    if [[ $(cat "$build/logs/$t.status" 2>/dev/null) == ok ]]; then
        echo "$t: no finding"
    else
        echo "$t: FINDING, see $build/logs/$t.log"
        status=1
    fi
done
exit $status
