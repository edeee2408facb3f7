#!/bin/sh
# Host instructions per guest instruction of guest programs under psx-run, as
# a user runs them: whole process (callgrind, exact), the count at --frames
# HI less the count at --frames LO, over the guest instructions of those
# frames (guest_mips x host_ms x 1000 of the run's last frames= line, taken
# from the callgrind run or from the same run made natively, whichever
# line's rounding leaves the smaller error: the count itself is the same).
#   bench/host_per_guest.sh BUILD_DIR [HI] [LO] [JOBS] PROGRAM[:FLAGS]...
# BUILD_DIR is a Release build with psx-run and its guest programs; a PROGRAM
# names BUILD_DIR/guest/PROGRAM.exe or a path to a PS-X EXE; FLAGS, after a
# colon with commas for spaces, go to psx-run (shape_store:--idle-skip,
# card_save_loop:--memcard-dir,. for a card in the run's folder). With WATCH
# set to a guest address, each run serves the debug server and a client arms
# a byte watch point there as the run starts (python3).
set -eu
build=$(cd "${1:?usage: host_per_guest.sh BUILD_DIR [HI] [LO] [JOBS] PROGRAM[:FLAGS]...}" && pwd)
hi=${2:-60}
lo=${3:-10}
jobs=${4:-4}
shift 4 || { echo "host_per_guest: no program" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "host_per_guest: valgrind not found" >&2; exit 1; }
work=$(mktemp -d)
WATCH=${WATCH:-}
[ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT

# One run: KEY EXE FRAMES FLAGS -> $work/KEY.FRAMES holds "Ir guest_insns".
measure() {
    key=$1 exe=$2 frames=$3 flags=$(echo "$4" | tr ',' ' ')
    [ "$flags" = - ] && flags=
    dir="$work/$key.$frames.d"
    mkdir -p "$dir"
    cp "$build/bin/kelvane-bootrom.bin" "$dir/" 2>/dev/null || true
    # psx-run writes its run report into the working folder.
    if [ -n "${WATCH:-}" ]; then
        port=$((20000 + $(od -An -N2 -tu2 /dev/urandom) % 20000))
        (cd "$dir" && exec valgrind --tool=callgrind --callgrind-out-file=/dev/null "$build/bin/psx-run" \
            --exe "$exe" --frames "$frames" --debug-port "$port" $flags >log 2>&1) &
        python3 - "$port" "$WATCH" >"$dir/watch.log" 2>&1 <<'PY' || true
import socket, sys, time
for _ in range(600):
    try:
        s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=30)
        break
    except OSError:
        time.sleep(0.05)
s.sendall(('{"cmd":"watch","id":1,"addr":"%s"}\n' % sys.argv[2]).encode())
print(s.recv(4096).decode().strip())  # the reply: the watch is armed
PY
        wait
    else
        (cd "$dir" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$build/bin/psx-run" \
            --exe "$exe" --frames "$frames" $flags >log 2>&1) || true
    fi
    ir=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$dir/log")
    rm -f "$dir"/card*.mcd
    (cd "$dir" && "$build/bin/psx-run" --exe "$exe" --frames "$frames" $flags >native.log 2>&1) || true
    insns=$(for f in "$dir/log" "$dir/native.log"; do grep 'frames=' "$f" | tail -n 1; done |
        sed -n 's/.*host_ms=\([0-9.]*\).*guest_mips=\([0-9.]*\).*/\1 \2/p' |
        awk '$1 > 0 && $2 > 0 { e = 0.5 / $1 + 0.005 / $2; if (!n++ || e < best) { best = e; v = $1 * $2 * 1000 } }
             END { if (n) printf "%.0f", v }')
    echo "$ir $insns" >"$work/$key.$frames"
}

i=0
for arg in "$@"; do
    name=${arg%%:*}
    flags=-
    case $arg in *:*) flags=${arg#*:} ;; esac
    exe=$name
    [ -f "$exe" ] || exe="$build/guest/$name.exe"
    i=$((i + 1))
    echo "$i $exe $hi $flags" >>"$work/list"
    echo "$i $exe $lo $flags" >>"$work/list"
    echo "$i $arg" >>"$work/names"
done
export build work WATCH
def=$(sed -n '/^measure() {/,/^}/p' "$0")
xargs -P "$jobs" -L 1 sh -c "$def"'
measure "$0" "$1" "$2" "${3:-}"' <"$work/list"

printf '%-36s %14s %14s %10s\n' program "Ir $hi-$lo" "guest insns" "per insn"
while read -r key arg; do
    set -- $(cat "$work/$key.$hi" 2>/dev/null) $(cat "$work/$key.$lo" 2>/dev/null)
    if [ $# -lt 4 ]; then
        printf '%-36s %14s\n' "$arg" failed
        continue
    fi
    awk -v n="$arg" -v a="$1" -v b="$2" -v c="$3" -v d="$4" \
        'BEGIN { di = a - c; dg = b - d; printf "%-36s %13.1fM %13.2fM %10.2f\n", n, di / 1e6, dg / 1e6, (dg > 0 ? di / dg : 0) }'
done <"$work/names"
