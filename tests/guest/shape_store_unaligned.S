# shape_store's loop with its word stored unaligned, as an SWL and SWR pair
# (the SWR in the delay slot), as C code stores a word of a packed struct.
# Rounds of 100000 passes. Prints the round's sum (3 * 100000) and the last
# word stored (((sum ^ 1) << 3)), read back by an LWL and LWR pair.
    .set noreorder
    .include "shape.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s6, 0x8011            # data on a page of its own
    li    $t0, 3
    sw    $t0, 0($s6)
    move  $s7, $zero
round:
    li    $t0, 100000
    move  $t2, $zero
loop:
    lw    $t1, 0($s6)
    addu  $t2, $t2, $t1
    xor   $t3, $t2, $t0
    sll   $t4, $t3, 3
    swl   $t4, 8($s6)            # the word at 5
    addiu $t0, $t0, -1
    bne   $t0, $zero, loop
    swr   $t4, 5($s6)            # delay slot
    lwl   $s0, 8($s6)
    lwr   $s0, 5($s6)
    shape_report fmt, $t2, $s0
    b     round
    nop

fmt:
    .asciz "shape_store_unaligned: %08x %08x\n"
