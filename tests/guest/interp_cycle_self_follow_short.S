# A countdown on itself kept in 16 bits (an ADDIU and an ANDI of 0xFFFF,
# 30 passes) whose outer loop, its count kept in 16 bits too, sets it again
# from a `li` in the delay slot: both loops' kinds follow from their values,
# so the legs' verdict holds following them. Every 64th outer pass takes
# the countdown's start (20 to nearly 3000 passes) from the outer count
# instead, and each outer pass stores its count and an XOR of the counts
# into one pair of words: too few steps around the countdown for the legs'
# verdict to be worth asking again after it.
# Timer 2 interrupts land among the passes. The handler at 0x80000080
# copies the words at 0x80110000 on into a ring at 0x80111000
# (word_ring_copy), counts entries at 0x80000100 and logs each EPC in a
# ring at 0x80000200; the counts land at 0x80110000 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s6, $ra
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 0x1234

    lui   $s3, 0x8011            # data on a page of its own, away from the code
    move  $t7, $zero
    li    $s4, 3000
    li    $v0, 30
down:
    addiu $v0, $v0, -1
    andi  $v0, $v0, 0xFFFF
    bne   $v0, $zero, down
    nop
    addiu $s4, $s4, -1
    andi  $s4, $s4, 0xFFFF
    xor   $t7, $t7, $s4
    sw    $s4, 0($s3)
    sw    $t7, 4($s3)
    andi  $t1, $s4, 0x3F
    bne   $t1, $zero, down
    li    $v0, 30                # delay slot
    andi  $v0, $s4, 0x1F80
    addiu $v0, $v0, 20
    sw    $s4, 8($s3)
    bne   $s4, $zero, down
    sw    $v0, 0x0C($s3)         # delay slot

    sw    $v0, 0x14($s3)
    move  $ra, $s6
    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    word_ring_copy 32            # the words as the interrupt found them
    epc_ring_handler logs
