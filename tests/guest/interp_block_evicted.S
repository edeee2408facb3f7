# A shift-and-subtract divide (32 passes of blocks whose successor changes
# with the dividend's bits) called 400 times from a loop 4 KB after it, on
# the same instruction-cache lines: each call's first pass misses, the rest
# hit. Timer 2 interrupts land among the passes; the handler at 0x80000080
# counts entries at 0x80000100 and logs each EPC in a ring at 0x80000200.
# The quotients' and remainders' sums end at 0x80110000 and 0x80110004.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s5, $ra
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 19997

    lui   $s6, 0x8011
    li    $s2, 400
    li    $s3, 0x12345677
    move  $s4, $zero
    b     calls
    move  $s7, $zero             # delay slot

    .balign 16
# a0 / a1: v0 the quotient, v1 the remainder.
divide:
    li    $t0, 32
    move  $v0, $zero
    move  $v1, $zero
1:  srl   $t1, $a0, 31
    sll   $v1, $v1, 1
    or    $v1, $v1, $t1
    sll   $a0, $a0, 1
    sltu  $t2, $v1, $a1
    bne   $t2, $zero, 2f
    sll   $v0, $v0, 1            # delay slot
    subu  $v1, $v1, $a1
    ori   $v0, $v0, 1
2:  addiu $t0, $t0, -1
    bne   $t0, $zero, 1b
    nop
    jr    $ra
    nop

    .org  divide - _start + 0x1000
calls:                           # the same lines as divide's
    sll   $t3, $s3, 5            # the next dividend: s3 = s3 * 33 + 0x9E3779B9
    addu  $s3, $s3, $t3
    lui   $t3, 0x9E37
    ori   $t3, $t3, 0x79B9
    addu  $s3, $s3, $t3
    move  $a0, $s3
    andi  $a1, $s2, 0xFF
    jal   divide
    addiu $a1, $a1, 3            # delay slot
    addu  $s4, $s4, $v0
    addu  $s7, $s7, $v1
    addiu $s2, $s2, -1
    bne   $s2, $zero, calls
    nop
    sw    $s4, 0($s6)
    sw    $s7, 4($s6)
    move  $ra, $s5

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler
