# Jumps into expansion region 2 at 0x1F900000, where nothing is mapped: the
# run stops with the unknown-dispatch report.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $t0, 0x1F90
    jr    $t0
    nop
