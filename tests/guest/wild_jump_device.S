# Jumps to the GPU status register: device registers are never code, so the
# run stops with the unknown-dispatch report.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    li    $t0, 0x1F801814
    jr    $t0
    nop
