# Stores a counter to 0x80100000 every few instructions, forever: a word a
# watchpoint sees change millions of times a second.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x8010
    move  $t0, $zero
1:  addiu $t0, $t0, 1
    b     1b
    sw    $t0, 0($s0)
