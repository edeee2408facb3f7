# Runs a few instructions, then a reserved primary opcode (0x1C) in the middle
# of a block: the run stops and names it.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x8010
    li    $t0, 1
    sw    $t0, 0($s0)
    addiu $t0, $t0, 1
    .word 0x70000000             # primary opcode 0x1C
    nop
1:  b     1b
    nop
