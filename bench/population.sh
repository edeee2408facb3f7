#!/bin/bash
# The interpreter on code nobody picked: random C programs from csmith (or the
# game-shaped programs beside this script) built as homebrew is, run under
# psx-run. Two uses:
#   figures (default): host instructions per guest instruction of the programs
#     still running at frame 60 (callgrind, whole process, the count at
#     --frames 60 minus the one at --frames 10), with plain/idle-skip,
#     plain/PGXP-CPU-mode and plain/PGXP-geometry ratios;
#   --check: the checksum each program that ends prints under psx-run, in every
#     CPU mode and at -O0, -O1, -O2 and -Os, against the one the same source
#     prints built for the host with gcc -m32.
# Seeds are drawn at random unless --seeds gives them. bench/README.md has the
# options and how to read the output.
set -euo pipefail
# One compound command: read whole before it runs, so an edit of this file never
# reaches a run already going.
{

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
self=$here/population.sh
usage() {
    cat <<EOF
usage: bench/population.sh [--build DIR] [-n N] [--seeds S,S,...] [--programs] [--sources DIR] [--check]
                           [-j JOBS] [--opt "-O2 ..."] [--cap FRAMES] [--plain-only] [--keep DIR]
  --build DIR   Release build with bin/psx-run and bin/mkpsxexe (default: $root/build)
  -n N          figures: programs still running at frame 60 to measure (default 24);
                check: seeds to check (default 24)
  --seeds LIST  csmith seeds, comma-separated, instead of drawn ones
  --programs    the game-shaped programs of bench/population instead of csmith's
  --sources DIR the C files in DIR (csmith output kept, or programs of the same kind) instead
  --check       the differential check instead of the figures
  -j JOBS       runs at once (default 4)
  --opt LEVELS  optimisation levels (figures: -O2; check: -O0 -O1 -O2 -Os)
  --cap FRAMES  check: frames a program may take to end plain (default 600)
  --plain-only  figures: plain runs only (no idle-skip and PGXP ratios), a quarter of the time
  --keep DIR    keep sources, programs and logs in DIR (default: a temporary folder, removed);
                a run on a kept folder takes the results already there (resumes)
EOF
    exit 2
}

# A task (--task) is this script run again by xargs: its settings come from the environment.
if [ "${1:-}" != --task ]; then
    build=$root/build
    count=24
    seeds=
    programs=0
    sources=
    check=0
    jobs=4
    opts=
    cap=600
    keep=
    plain_only=0
    while [ $# -gt 0 ]; do
        case $1 in
        --build) build=${2:?}; shift ;;
        -n) count=${2:?}; shift ;;
        --seeds) seeds=${2:?}; shift ;;
        --programs) programs=1 ;;
        --sources) sources="$sources ${2:?}"; shift ;;
        --check) check=1 ;;
        -j | --jobs) jobs=${2:?}; shift ;;
        --opt) opts=${2:?}; shift ;;
        --cap) cap=${2:?}; shift ;;
        --keep) keep=${2:?}; shift ;;
        --plain-only) plain_only=1 ;;
        *) usage ;;
        esac
        shift
    done
fi

MIPS_CC=${MIPS_CC:-mipsel-linux-gnu-gcc}
MIPS_OBJCOPY=${MIPS_OBJCOPY:-mipsel-linux-gnu-objcopy}
HOST_CC=${HOST_CC:-gcc}
CSMITH_INCLUDE=${CSMITH_INCLUDE:-/usr/include/csmith}
# The homebrew flags of tests/guest/c (cmake/GuestPrograms.cmake) less the
# warnings and the level; the console's own headers (population/include) in
# place of a C library. Char is signed on both sides, as MIPS gcc has it.
CONSOLE_FLAGS="-EL -march=r3000 -mabi=32 -mno-abicalls -fno-pic -msoft-float -G0 -ffreestanding -fno-builtin
 -fno-stack-protector -fno-pie -no-pie -static -nostdlib -nostdinc -isystem $here/population/include -fsigned-char"
# ILP32 like the console; -malign-double lays 64-bit members out as the o32 ABI does.
HOST_FLAGS="-m32 -malign-double -fsigned-char -w"
CSMITH_OPTIONS="--no-packed-struct --no-bitfields --max-funcs 8 --max-block-depth 4"
# CPU modes of the check: name and how it is switched on.
MODES="plain interp icache-off precise idle-skip pgxp-cpu"

# Switches the caller has set would change every run.
for v in $(env | sed -n 's/^\(PSX_[A-Za-z0-9_]*\)=.*/\1/p'); do unset "$v"; done

have() { command -v "$1" >/dev/null 2>&1; }

# psx-run in MODE on EXE for FRAMES frames, in folder DIR (it writes its run
# report there); its output in DIR/log. Prints the exit code.
run_mode() {
    local mode=$1 exe=$2 frames=$3 dir=$4 grind=${5:-}
    local -a envs=() flags=() pre=()
    case $mode in
    plain) ;;
    interp) envs=(PSX_FORCE_INTERP=1) ;;
    icache-off) envs=(PSX_ICACHE=0) ;;
    precise) envs=(PSX_PRECISE_SLICE=1) ;;
    idle-skip) flags=(--idle-skip) ;;
    pgxp-cpu) envs=(PSX_GEOMETRY_CORRECTION=1 PSX_PGXP_CPU_MODE=1) ;;
    pgxp-geometry) envs=(PSX_GEOMETRY_CORRECTION=1) ;;
    esac
    [ -n "$grind" ] && pre=(valgrind --tool=callgrind --callgrind-out-file=/dev/null)
    mkdir -p "$dir"
    local rc=0
    (cd "$dir" && env "${envs[@]}" "${pre[@]}" "$build/bin/psx-run" --exe "$exe" --frames "$frames" "${flags[@]}" \
        >log 2>&1) || rc=$?
    echo "$rc"
}

# The checksum a run printed, or what happened instead.
run_result() {
    local log=$1/log rc=$2 sum
    sum=$(sed -n 's/^tty: checksum = \([0-9A-Fa-f]*\).*/\1/p' "$log" | tail -n 1)
    if [ -n "$sum" ]; then echo "$sum"
    elif [ "$rc" = 0 ]; then echo running
    else echo stopped; fi
}

# Builds SRC at OPT into OUT.exe for the console (extra flags after). The
# program's functions get sections of their own so the linker drops what
# nothing calls: csmith's header holds float helpers no program uses.
build_console() {
    local src=$1 opt=$2 out=$3
    shift 3
    local gccinc
    gccinc=$("$MIPS_CC" -print-file-name=include)
    # shellcheck disable=SC2086
    "$MIPS_CC" $CONSOLE_FLAGS -isystem "$gccinc" "$opt" -Wall -Wextra -Werror -c "$here/population/rt.c" -o "$out.rt.o" &&
        "$MIPS_CC" $CONSOLE_FLAGS -isystem "$gccinc" "$opt" -w -ffunction-sections -I "$CSMITH_INCLUDE" -I "$here/population" \
            -Dmain=program_main "$@" -c "$src" -o "$out.o" &&
        "$MIPS_CC" $CONSOLE_FLAGS -T "$root/tests/guest/guest.ld" -Wl,--gc-sections -Wl,--build-id=none \
            -Wl,--no-warn-rwx-segments -o "$out.elf" "$root/tests/guest/c/crt0.S" "$out.rt.o" "$out.o" &&
        "$MIPS_OBJCOPY" -O binary "$out.elf" "$out.bin" &&
        "$build/bin/mkpsxexe" "$out.elf" "$out.bin" "$out.exe" 0 >/dev/null
}

# The source of unit NAME in $work: given sources are there already, a seed is generated.
make_source() {
    local name=$1 dir=$work/$1.csmith
    [ -f "$work/$name.c" ] && return 0
    # csmith writes a platform.info in its working folder and reads it back:
    # runs at once in one folder read each other's half-written file. The
    # source is put in place whole, so a resumed run never takes a failed one.
    rm -rf "$dir"
    mkdir -p "$dir"
    # shellcheck disable=SC2086
    if (cd "$dir" && csmith --seed "$name" $CSMITH_OPTIONS >"$dir/out.c"); then
        mv "$dir/out.c" "$work/$name.c"
        rm -rf "$dir"
        return 0
    fi
    rm -rf "$dir"
    return 1
}

# Host instructions of one callgrind run, and guest instructions from its last frames= line.
grind_counts() {
    local log=$1/log host guest
    host=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$log" | tail -n 1)
    guest=$(sed -n 's/^frames=.* host_ms=\([0-9]*\) guest_mips=\([0-9.]*\).*/\1 \2/p' "$log" | tail -n 1 |
        awk '{ printf "%.0f", $1 * $2 * 1000 }')
    echo "${host:-} ${guest:-}"
}

# figures, stage 1: builds NAME at the figures' level and tells whether it still
# runs at frame 60. Writes $work/NAME.probe: "running" or why not.
task_probe() {
    local name=$1 d=$work/$1
    [ -s "$work/$name.probe" ] && return
    mkdir -p "$d"
    make_source "$name" || { echo "csmith failed" >"$work/$name.probe"; return; }
    build_console "$work/$name.c" "$fig_opt" "$d/prog" $defines >"$d/build.log" 2>&1 ||
        { echo "build failed" >"$work/$name.probe"; return; }
    local rc
    rc=$(run_mode plain "$d/prog.exe" 60 "$d/probe")
    run_result "$d/probe" "$rc" | sed 's/^[0-9A-Fa-f]*$/ended/' >"$work/$name.probe"
}

# figures, stage 2: one callgrind run of NAME in MODE at FRAMES.
task_grind() {
    local name=$1 mode=$2 frames=$3 d=$work/$1 rc
    [ -s "$work/$name.$mode.$frames" ] && return
    rc=$(run_mode "$mode" "$d/prog.exe" "$frames" "$d/$mode.$frames" grind)
    echo "$(grind_counts "$d/$mode.$frames") $(run_result "$d/$mode.$frames" "$rc")" >"$work/$name.$mode.$frames"
}

# check: every level and mode of NAME against the host. Writes $work/NAME.check,
# one line a level: "NAME LEVEL ok|slow|MISMATCH ..." or one "NAME - dropped: why".
task_check() {
    local name=$1 d=$work/$1 out=$work/$1.check
    [ -s "$out" ] && return
    mkdir -p "$d"
    : >"$out"
    make_source "$name" || { echo "$name - dropped: csmith failed" >"$out"; return; }
    local want= o sum
    for o in -O0 -O2; do
        # shellcheck disable=SC2086
        if ! "$HOST_CC" $HOST_FLAGS "$o" -I "$CSMITH_INCLUDE" -I "$here/population" $defines -o "$d/host$o" "$work/$name.c" \
            >"$d/host-build.log" 2>&1; then
            echo "$name - dropped: host build failed" >"$out"
            return
        fi
        sum=$(timeout 10 "$d/host$o" 2>/dev/null | sed -n 's/^checksum = \([0-9A-Fa-f]*\).*/\1/p' | tail -n 1) || true
        if [ -z "$sum" ]; then
            echo "$name - dropped: no host checksum at $o (too slow or crashed)" >"$out"
            return
        fi
        # A result that moves with the host's level depends on something C leaves open.
        if [ -n "$want" ] && [ "$sum" != "$want" ]; then
            echo "$name - dropped: host -O0 $want, -O2 $sum" >"$out"
            return
        fi
        want=$sum
    done
    local level mode rc got frames bad
    for level in $check_opts; do
        if ! build_console "$work/$name.c" "$level" "$d/prog$level" $defines >"$d/build$level.log" 2>&1; then
            echo "$name $level MISMATCH console build failed (see $d/build$level.log)" >>"$out"
            continue
        fi
        bad=
        for mode in $MODES; do
            frames=$cap
            [ "$mode" = plain ] || frames=$((cap * 2))
            rc=$(run_mode "$mode" "$d/prog$level.exe" "$frames" "$d/$mode$level")
            got=$(run_result "$d/$mode$level" "$rc")
            if [ "$mode" = plain ] && [ "$got" = running ]; then
                bad=slow
                break
            fi
            [ "$got" = "$want" ] || bad="$bad $mode=$got"
        done
        if [ "$bad" = slow ]; then echo "$name $level slow (no checksum by frame $cap)" >>"$out"
        elif [ -n "$bad" ]; then echo "$name $level MISMATCH host=$want$bad" >>"$out"
        else echo "$name $level ok $want" >>"$out"; fi
    done
}

if [ "${1:-}" = --task ]; then
    shift
    "task_$1" "${@:2}"
    exit 0
fi

# What the runs need; a missing tool is named, and the script ends with 77
# (the skip code of the ctest that runs it).
missing=
have valgrind || [ "$check" = 1 ] || missing="$missing valgrind"
have "$MIPS_CC" || missing="$missing $MIPS_CC"
have "$MIPS_OBJCOPY" || missing="$missing $MIPS_OBJCOPY"
given=0
[ "$programs" = 1 ] || [ -n "$sources" ] && given=1
[ "$given" = 1 ] || have csmith || missing="$missing csmith"
[ -f "$CSMITH_INCLUDE/csmith.h" ] || missing="$missing csmith.h (libcsmith-dev)"
if [ "$check" = 1 ]; then
    echo 'int main(void){return 0;}' | "$HOST_CC" -m32 -x c -o /dev/null - >/dev/null 2>&1 || missing="$missing gcc-m32"
fi
[ -x "$build/bin/psx-run" ] || missing="$missing $build/bin/psx-run"
[ -x "$build/bin/mkpsxexe" ] || missing="$missing $build/bin/mkpsxexe"
if [ -n "$missing" ]; then
    echo "population: missing:$missing" >&2
    exit 77
fi

if [ -n "$keep" ]; then
    mkdir -p "$keep"
    work=$(cd "$keep" && pwd)
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
build=$(cd "$build" && pwd)
fig_opt=${opts:-"-O2"}
fig_opt=${fig_opt%% *}
check_opts=${opts:-"-O0 -O1 -O2 -Os"}
defines=
# The game-shaped programs run without end for the figures, one pass for the check.
if [ "$check" = 1 ]; then defines="-DPASSES=1"; else defines="-DPASSES=0"; fi
export build work fig_opt check_opts defines cap MIPS_CC MIPS_OBJCOPY HOST_CC CSMITH_INCLUDE

draw_seeds() {
    local n=$1
    od -An -N$((4 * n)) -tu4 /dev/urandom | tr -s ' ' '\n' | sed '/^$/d'
}

# The programs: the given sources (copied in), else seeds given or drawn.
: >"$work/names"
source_dirs=$sources
[ "$programs" = 1 ] && source_dirs="$here/population $source_dirs"
for dir in $source_dirs; do
    for f in "$dir"/*.c; do
        [ -f "$f" ] || continue
        b=$(basename "$f" .c)
        [ "$b" = rt ] && continue
        cp "$f" "$work/$b.c"
        echo "$b" >>"$work/names"
    done
done
if [ "$given" = 1 ]; then
    [ -s "$work/names" ] || { echo "population: no C files in$source_dirs" >&2; exit 2; }
elif [ -n "$seeds" ]; then
    echo "$seeds" | tr ',' '\n' | sed '/^$/d' >"$work/names"
else
    draw_seeds "$count" >"$work/names"
fi

median_p90_worst() {
    sort -g | awk '{ v[NR] = $1 } END {
        if (NR == 0) { print "- - - 0"; exit }
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        p = int(0.9 * NR); if (p < 0.9 * NR) p++
        printf "%.1f %.1f %.1f %d\n", m, v[p], v[NR], NR }'
}

if [ "$check" = 1 ]; then
    echo "check: $(wc -l <"$work/names") programs, levels $check_opts, modes $MODES, cap $cap frames"
    # A drawn seed csmith fails for gets another drawn in its place (a few
    # rounds at most), so that as many programs are checked as asked.
    cp "$work/names" "$work/batch"
    for round in 1 2 3 4 5 6 7 8; do
        xargs -P "$jobs" -I{} "$self" --task check {} <"$work/batch" || true
        [ "$given" = 1 ] || [ -n "$seeds" ] && break
        : >"$work/failed"
        while read -r name; do
            grep -q "dropped: csmith failed" "$work/$name.check" && echo "$name" >>"$work/failed"
        done <"$work/batch"
        [ -s "$work/failed" ] || break
        [ "$round" = 8 ] && break
        draw_seeds "$(wc -l <"$work/failed")" >"$work/batch"
        { grep -v -x -f "$work/failed" "$work/names" || true; } | cat - "$work/batch" >"$work/names.new"
        mv "$work/names.new" "$work/names"
        while read -r name; do echo "  csmith failed for seed $name: another drawn in its place"; done <"$work/failed"
    done
    echo "seeds: $(paste -sd, "$work/names")"
    while read -r name; do cat "$work/$name.check"; done <"$work/names"
    while read -r name; do cat "$work/$name.check"; done <"$work/names" >"$work/checks.txt"
    total=$(awk '$3 == "ok" || $3 == "slow" || $3 == "MISMATCH"' "$work/checks.txt" | wc -l)
    okn=$(awk '$3 == "ok"' "$work/checks.txt" | wc -l)
    slown=$(awk '$3 == "slow"' "$work/checks.txt" | wc -l)
    badn=$(awk '$3 == "MISMATCH"' "$work/checks.txt" | wc -l)
    dropn=$(awk '$3 == "dropped:"' "$work/checks.txt" | wc -l)
    awk '$3 == "MISMATCH" { print "mismatch: " $0 }' "$work/checks.txt"
    echo "checked: $total builds, $okn ok, $slown slow, $badn mismatches; $dropn programs dropped"
    [ "$badn" = 0 ]
    exit
fi

# Figures: probe in batches until COUNT programs still run at frame 60 (drawn
# seeds only; given seeds and the own programs are taken as they are).
: >"$work/running"
: >"$work/tried"
while :; do
    comm -23 <(sort "$work/names") <(sort "$work/tried") >"$work/batch" || true
    xargs -P "$jobs" -I{} "$self" --task probe {} <"$work/batch" || true
    cat "$work/batch" >>"$work/tried"
    while read -r name; do
        [ "$(cat "$work/$name.probe")" = running ] && echo "$name" >>"$work/running"
    done <"$work/batch"
    have_n=$(wc -l <"$work/running")
    tried_n=$(wc -l <"$work/tried")
    if [ -n "$seeds" ] || [ "$given" = 1 ] || [ "$have_n" -ge "$count" ] || [ "$tried_n" -ge $((count * 40)) ]; then
        break
    fi
    # Draw about as many more as the running share so far says are needed
    # (a seed csmith failed for counts as one that ended: another is drawn).
    need=$(((count - have_n) * (tried_n + 1) / (have_n + 1) + 1))
    [ "$need" -gt 200 ] && need=200
    draw_seeds "$need" >>"$work/names"
done
head -n "$count" "$work/running" >"$work/measured"
if [ "$given" = 1 ] || [ -n "$seeds" ]; then cp "$work/running" "$work/measured"; fi
echo "drawn or given: $(wc -l <"$work/tried"), still running at frame 60: $(wc -l <"$work/running"), measured: $(wc -l <"$work/measured")"
echo "seeds measured: $(paste -sd, "$work/measured")"
# Why the others are not measured: ended before frame 60, stopped, or not built.
grep -v -x -f "$work/running" "$work/tried" | while read -r name; do cat "$work/$name.probe"; done |
    sort | uniq -c | awk '{ n = $1; $1 = ""; printf "  not measured:%s: %d\n", $0, n }' || true
fig_modes="plain idle-skip pgxp-cpu pgxp-geometry"
[ "$plain_only" = 1 ] && fig_modes=plain
while read -r name; do
    for mode in $fig_modes; do
        echo "$name $mode 10"
        echo "$name $mode 60"
    done
done <"$work/measured" >"$work/grinds"
xargs -P "$jobs" -L 1 "$self" --task grind <"$work/grinds" || true

printf '%-12s %10s %9s %9s %9s %9s\n' program guest_M plain skip_x pgxp_x geom_x
: >"$work/plain.v"
: >"$work/skip.v"
: >"$work/pgxp.v"
: >"$work/work.v"
: >"$work/workpgxp.v"
: >"$work/geom.v"
: >"$work/workgeom.v"
while read -r name; do
    line=$(for mode in plain idle-skip pgxp-cpu pgxp-geometry; do
        h10= g10= r10= h60= g60= r60=
        [ -f "$work/$name.$mode.10" ] && read -r h10 g10 r10 <"$work/$name.$mode.10"
        [ -f "$work/$name.$mode.60" ] && read -r h60 g60 r60 <"$work/$name.$mode.60"
        if [ "${r60:-}" = running ] && [ -n "${h10:-}" ] && [ -n "${h60:-}" ] && [ -n "${g10:-}" ] && [ -n "${g60:-}" ]; then
            echo "$mode $((h60 - h10)) $((g60 - g10))"
        else
            echo "$mode - -"
        fi
    done | awk -v n="$name" '
        { host[$1] = $2; guest[$1] = $3 }
        END {
            if (host["plain"] == "-" || guest["plain"] <= 0) { printf "%-12s %10s %9s\n", n, "-", "failed"; exit }
            pr = host["plain"] / guest["plain"]
            s = host["idle-skip"] == "-" ? "-" : sprintf("%.3f", host["plain"] / host["idle-skip"])
            g = host["pgxp-cpu"] == "-" ? "-" : sprintf("%.3f", host["plain"] / host["pgxp-cpu"])
            x = host["pgxp-geometry"] == "-" ? "-" : sprintf("%.3f", host["plain"] / host["pgxp-geometry"])
            printf "%-12s %10.2f %9.1f %9s %9s %9s\n", n, guest["plain"] / 1e6, pr, s, g, x }')
    echo "$line"
    set -- $line
    [ "${3:-failed}" = failed ] && continue
    echo "$3" >>"$work/plain.v"
    [ "$4" = - ] || echo "$4" >>"$work/skip.v"
    [ "$5" = - ] || echo "$5" >>"$work/pgxp.v"
    [ "$6" = - ] || echo "$6" >>"$work/geom.v"
    # A program idle skip runs 2x faster or more only waits at frame 60 (a
    # self-loop csmith left, say): the figures apart for the ones that work.
    if [ "$4" != - ] && awk -v s="$4" 'BEGIN { exit !(s < 2) }'; then
        echo "$3" >>"$work/work.v"
        [ "$5" = - ] || echo "$5" >>"$work/workpgxp.v"
        [ "$6" = - ] || echo "$6" >>"$work/workgeom.v"
    fi
done <"$work/measured"
read -r m p w n <<<"$(median_p90_worst <"$work/plain.v")"
echo "host instructions per guest instruction, plain ($n programs, $fig_opt): median $m, 90th percentile $p, worst $w"
read -r m p w n <<<"$(sort -g "$work/skip.v" | awk '{ v[NR] = $1 } END { if (!NR) { print "- - - 0"; exit }
    printf "%.3f %.3f %.3f %d\n", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[1], v[NR], NR }')"
echo "plain/idle-skip ($n programs): median ${m}x, lowest ${p}x, highest ${w}x"
read -r m p w n <<<"$(sort -g "$work/pgxp.v" | awk '{ v[NR] = $1 } END { if (!NR) { print "- - - 0"; exit }
    printf "%.3f %.3f %.3f %d\n", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[1], v[NR], NR }')"
echo "plain/PGXP CPU mode ($n programs): median ${m}x, lowest ${p}x, highest ${w}x"
read -r m p w n <<<"$(sort -g "$work/geom.v" | awk '{ v[NR] = $1 } END { if (!NR) { print "- - - 0"; exit }
    printf "%.3f %.3f %.3f %d\n", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[1], v[NR], NR }')"
echo "plain/PGXP geometry ($n programs): median ${m}x, lowest ${p}x, highest ${w}x"
if [ -s "$work/work.v" ]; then
    read -r m p w n <<<"$(median_p90_worst <"$work/work.v")"
    echo "of them working (idle skip under 2x), plain ($n programs): median $m, 90th percentile $p, worst $w"
    read -r m p n <<<"$(sort -g "$work/workpgxp.v" | awk '{ v[NR] = $1 } END { if (!NR) { print "- - 0"; exit }
        printf "%.3f %.3f %d\n", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[1], NR }')"
    echo "of them working, plain/PGXP CPU mode ($n programs): median ${m}x, lowest ${p}x"
    read -r m p n <<<"$(sort -g "$work/workgeom.v" | awk '{ v[NR] = $1 } END { if (!NR) { print "- - 0"; exit }
        printf "%.3f %.3f %d\n", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[1], NR }')"
    echo "of them working, plain/PGXP geometry ($n programs): median ${m}x, lowest ${p}x"
fi
exit
}
