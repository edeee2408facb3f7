# Runs a few instructions, then an undefined COP0 operation in the middle of a
# block: the run stops and names it.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x8010
    li    $t0, 1
    sw    $t0, 0($s0)
    addiu $t0, $t0, 1
    .word 0x43E00000             # COP0 with bit 25 set, not RFE
    nop
1:  b     1b
    nop
