# Runs a few instructions, then a REGIMM with rt 2 (no such operation) in
# the middle of a block: the run stops and names it.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x8010
    li    $t0, 1
    sw    $t0, 0($s0)
    addiu $t0, $t0, 1
    .globl bad
bad:
    .word 0x04020004             # REGIMM rt=2, offset 4
    nop
1:  b     1b
    nop
