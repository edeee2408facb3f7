# A self-loop that loads a pointer from a global, ORs a constant of precise
# halves into the word it points at and stores it back, then stores a
# constant through a base no step writes in the branch's slot, a 16-bit
# count masked onto itself ending it; run 40 times from an outer loop with
# counts of other lengths. Nothing stores after the last run, so the last
# store the program makes is the loop's slot's. Its words land at
# 0x80110040 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s5, 0x8011            # the words, on a page of their own
    addiu $t0, $s5, 0x50
    sw    $t0, 0x40($s5)         # the global pointer
    sw    $zero, 0($t0)
    lui   $t5, 0xE7C8            # the constant ORed in
    addiu $t5, $t5, 0x6767
    li    $t4, 1
    li    $s2, 40
outer:
    sll   $v1, $s2, 4
    addiu $v1, $v1, 300
self:
    lw    $a1, 0x40($s5)         # the pointer, from the global
    addiu $v1, $v1, -1
    lw    $a0, 0($a1)
    nop
    or    $a0, $a0, $t5
    sw    $a0, 0($a1)
    andi  $v1, $v1, 0xFFFF
    bne   $v1, $zero, self
    sw    $t4, 0x44($s5)         # delay slot
    addiu $s2, $s2, -1
    bne   $s2, $zero, outer
    nop
    b     .
    nop
