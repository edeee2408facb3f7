# Fake BIOS module builder of the test toolchain (POSIX sh, despite the name):
# follows the plan file fake_bios_plan in the --toolchain folder. See README.md.
toolchain=
out=
prev=
for a in "$@"; do
    case "$prev" in
        --toolchain) toolchain=$a ;;
        --out) out=$a ;;
    esac
    prev=$a
done
plan="$toolchain/fake_bios_plan"
[ -f "$plan" ] || { echo "fake toolchain: no plan at $plan"; exit 2; }
while IFS= read -r line || [ -n "$line" ]; do
    step=${line%% *}
    rest=
    [ "$step" != "$line" ] && rest=${line#* }
    case "$step" in
        args)
            : > "$toolchain/fake_bios_args"
            for a in "$@"; do printf '%s\n' "$a" >> "$toolchain/fake_bios_args"; done
            ;;
        report)
            echo "FAKE_BIOS_PROC nice=$(cut -d' ' -f19 /proc/$$/stat)"
            ;;
        module)
            cp "$rest" "$out.tmp" || exit 3
            mv "$out.tmp" "$out" || exit 3
            ;;
        say) echo "$rest" ;;
        partial) printf '%s' "$rest" ;;
        stderr) echo "$rest" >&2 ;;
        exit) exit "$rest" ;;
    esac
done < "$plan"
exit 0
