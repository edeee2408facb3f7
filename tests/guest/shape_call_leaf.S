# shape_store's loop with its middle in a three-instruction leaf function,
# called by JAL and left by JR RA. Prints the same two words.
    .set noreorder
    .include "shape.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s6, 0x8011
    li    $t0, 3
    sw    $t0, 0($s6)
    move  $s7, $zero
round:
    li    $t0, 100000
    move  $t2, $zero
loop:
    lw    $t1, 0($s6)
    jal   leaf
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
    .asciz "shape_call_leaf: %08x %08x\n"
