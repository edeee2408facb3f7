#!/bin/sh
# Idle skip against plain on every guest program under psx-run: whole-process
# host instructions (callgrind, exact) at FRAMES frames with and without
# --idle-skip, one line a program, lowest ratio (plain over skip) first.
#   bench/idle_skip_ratios.sh BUILD_DIR [FRAMES] [JOBS] [PROGRAM...]
# BUILD_DIR is a Release build with psx-run and its guest programs built;
# without PROGRAMs every program in BUILD_DIR/guest is measured. With LO set
# to a frame count below FRAMES, each count is the one at FRAMES less the one
# at LO: the frames' own cost, without the start-up that a short run is
# mostly made of (a wait's gain hides behind it).
set -eu
build=$(cd "${1:?usage: idle_skip_ratios.sh BUILD_DIR [FRAMES] [JOBS] [PROGRAM...]}" && pwd)
frames=${2:-30}
jobs=${3:-4}
lo=${LO:-0}
[ $# -gt 3 ] && shift 3 || set --
[ "$lo" -lt "$frames" ] || { echo "idle_skip_ratios: LO must be below FRAMES" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "idle_skip_ratios: valgrind not found" >&2; exit 1; }
[ -x "$build/bin/psx-run" ] || { echo "idle_skip_ratios: no $build/bin/psx-run" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One measurement: NAME MODE (plain or skip) FRAMES -> $work/NAME.MODE.FRAMES holds the count.
measure() {
    name=$1 mode=$2 n=$3
    dir="$work/$name.$mode.$n.d"
    mkdir -p "$dir"
    flag=
    [ "$mode" = skip ] && flag=--idle-skip
    # psx-run writes its run report into the working folder.
    (cd "$dir" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$build/bin/psx-run" \
        --exe "$build/guest/$name.exe" --frames "$n" $flag >log 2>&1) || true
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$dir/log" >"$work/$name.$mode.$n"
}

# The count of NAME MODE: at FRAMES, less the one at LO when LO is set (empty if either failed).
count() {
    hi=$(cat "$work/$1.$2.$frames" 2>/dev/null || true)
    if [ "$lo" -gt 0 ]; then
        low=$(cat "$work/$1.$2.$lo" 2>/dev/null || true)
        if [ -n "$hi" ] && [ -n "$low" ]; then echo $((hi - low)); fi
    else
        echo "$hi"
    fi
}

if [ $# -gt 0 ]; then
    printf '%s\n' "$@"
else
    for exe in "$build"/guest/*.exe; do basename "$exe" .exe; done
fi >"$work/names"
while read -r name; do
    for n in $frames $([ "$lo" -gt 0 ] && echo "$lo"); do
        echo "$name plain $n"
        echo "$name skip $n"
    done
done <"$work/names" >"$work/list"
export build work
# xargs runs a fresh shell per measurement; the function goes with it as text.
def=$(sed -n '/^measure() {/,/^}/p' "$0")
xargs -P "$jobs" -L 1 sh -c "$def"'
measure "$0" "$1" "$2"' <"$work/list"

printf '%-24s %12s %12s %8s\n' program plain idle-skip ratio
while read -r name; do
    p=$(count "$name" plain)
    s=$(count "$name" skip)
    if [ -z "$p" ] || [ -z "$s" ]; then
        printf '%-24s %12s %12s %8s\n' "$name" "${p:--}" "${s:--}" failed
        continue
    fi
    awk -v n="$name" -v p="$p" -v s="$s" 'BEGIN { printf "%-24s %11.2fM %11.2fM %8.3f\n", n, p / 1e6, s / 1e6, p / s }'
done <"$work/names" | sort -k4 -n
