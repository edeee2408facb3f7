# Jumps into the expansion region, where there is no code: the run stops with
# a fatal halt.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $t0, 0x1F00
    jr    $t0
    nop
