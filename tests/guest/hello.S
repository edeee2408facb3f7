# Smallest guest program: stores a marker word and loops forever.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $t0, 0x8000
    li    $t1, 0x1234
    sw    $t1, 0x100($t0)
    addiu $t2, $t1, 1
    sw    $t2, 0x104($t0)
1:  b     1b
    nop
