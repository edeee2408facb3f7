# shape_call_leaf's loop calling its leaf through a register, as a call
# through a function table does: JALR to the leaf's address in s5, left by
# JR RA. Prints the same two words.
    .set noreorder
    .include "shape.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s6, 0x8011
    li    $t0, 3
    sw    $t0, 0($s6)
    move  $s7, $zero
    la    $s5, leaf
round:
    li    $t0, 100000
    move  $t2, $zero
loop:
    lw    $t1, 0($s6)
    jalr  $s5
    addu  $t2, $t2, $t1          # delay slot
    sw    $t4, 4($s6)
    addiu $t0, $t0, -1
    bne   $t0, $zero, loop
    sltiu $t3, $t4, 100          # delay slot
    lw    $s0, 4($s6)
    shape_report fmt, $t2, $s0
    b     round
    nop

leaf:
    xor   $t3, $t2, $t0
    jr    $ra
    sll   $t4, $t3, 3

fmt:
    .asciz "shape_call_jalr: %08x %08x\n"
