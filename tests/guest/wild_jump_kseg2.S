# Jumps to 0xC0000000 (KSEG2), which holds no code: the run stops with the
# unknown-dispatch report.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $t0, 0xC000
    jr    $t0
    nop
