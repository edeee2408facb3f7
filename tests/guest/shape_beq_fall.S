# shape_store's loop with a BEQ always taken to its own fall-through, as
# compiled code has where both ways of a test meet at once. Prints the same
# two words.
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
    addu  $t2, $t2, $t1
    beq   $t1, $t1, 1f           # taken, to the next word
    xor   $t3, $t2, $t0          # delay slot
1:  sll   $t4, $t3, 3
    sw    $t4, 4($s6)
    addiu $t0, $t0, -1
    bne   $t0, $zero, loop
    sltiu $t3, $t4, 100          # delay slot
    lw    $s0, 4($s6)
    shape_report fmt, $t2, $s0
    b     round
    nop

fmt:
    .asciz "shape_beq_fall: %08x %08x\n"
