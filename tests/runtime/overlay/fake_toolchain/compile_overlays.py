# Fake overlay compiler of the test toolchain (POSIX sh, despite the name):
# follows the plan file in the --out-dir folder. See README.md.
out_dir=
gcc=gcc
captures=
args_seen=
while [ $# -gt 0 ]; do
    args_seen="$args_seen [$1]"
    case "$1" in
        --out-dir) out_dir=$2; args_seen="$args_seen [$2]"; shift ;;
        --gcc) gcc=$2; args_seen="$args_seen [$2]"; shift ;;
        --captures) captures=$2; args_seen="$args_seen [$2]"; shift ;;
    esac
    shift
done
plan="$out_dir/fake_plan"
[ -f "$plan" ] || { echo "fake toolchain: no plan at $plan"; exit 2; }
while IFS= read -r line || [ -n "$line" ]; do
    set -- $line
    step=$1
    [ $# -gt 0 ] && shift
    case "$step" in
        report)
            read -r stat < /proc/$$/stat
            set -- $stat
            echo "FAKE_PROC pid=$1 pgid=$5 nice=${19}"
            echo "FAKE_ENV cache=${PSX_OVERLAY_CACHE_DIR-unset} captures=${PSX_OVERLAY_CAPTURES-unset} live=${PSX_OVERLAY_LIVE_AUTOCOMPILE-unset} flavor=${PSX_OVERLAY_FLAVOR-unset} abi=${PSX_OVERLAY_ARCH_ABI-unset}"
            echo "FAKE_TMP tmpdir=${TMPDIR-unset} tmp=${TMP-unset} temp=${TEMP-unset}"
            echo "FAKE_CAPTURES_ARG=$captures"
            echo "FAKE_ARGS$args_seen"
            ;;
        sleep)
            sleep 120 &
            echo "FAKE_GRANDCHILD $!"
            wait
            ;;
        compile)
            "$gcc" -x c++ -std=c++20 -shared -fPIC -O2 -fvisibility=hidden -I"$3" -o "$2.tmp" "$1" || exit 3
            mv "$2.tmp" "$2" || exit 3
            echo "PSX_SHARD_PUBLISHED $2"
            ;;
        say) echo "$*" ;;
        exit) exit "$1" ;;
    esac
done < "$plan"
exit 0
