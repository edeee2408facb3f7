# A loop whose own blocks hit the instruction cache while the two routines
# it calls lie 4 KB apart, so each call misses in its routine's words: every
# pass goes from a hitting block to a missing one and back, four times.
# The routines end in JR (one of them with a multiply in its slot), the
# loop's blocks in JAL and BNE. Timer 2 interrupts land among the passes;
# the handler at 0x80000080 counts entries at 0x80000100 and logs each EPC
# in a ring at 0x80000200.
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

    timer2_irq_start 997

    li    $s2, 3000
    la    $s3, data
pass:
    lw    $t0, 0($s3)
    addu  $t1, $t1, $s2
    jal   near_a
    xor   $t2, $t1, $t0          # delay slot
    addu  $t3, $t3, $v0
    jal   far_a
    sll   $t4, $t3, 1            # delay slot
    sw    $t4, 4($s3)
    jal   near_a
    addu  $t1, $t1, $v0          # delay slot
    mflo  $t6
    jal   far_b
    addu  $t3, $t3, $t6          # delay slot
    addiu $s2, $s2, -1
    bne   $s2, $zero, pass
    xor   $t1, $t1, $v0          # delay slot
    move  $ra, $s5

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler

    .align 4
data:
    .word 0x12345677, 0, 0, 0

# A routine on lines of its own: it hits.
near_a:
    addu  $v0, $t1, $t2
    jr    $ra
    xor   $v0, $v0, $t0          # delay slot

    .balign 16
far_a:                           # the same lines as far_b's
    lw    $t5, 4($s3)
    addu  $t7, $t7, $t5
    xor   $t8, $t7, $t3
    sltu  $t9, $t8, $t4
    addu  $v0, $t8, $t9
    sra   $t5, $t8, 3
    jr    $ra
    addu  $v0, $v0, $t5          # delay slot
    .org  far_a - _start + 0x1000
far_b:
    lh    $t5, 6($s3)
    subu  $t7, $t7, $t5
    or    $t8, $t7, $t1
    nor   $t9, $t8, $t3
    srl   $t9, $t9, 2
    addu  $v0, $t9, $t8
    jr    $ra
    multu $t9, $t8               # delay slot (read back by the next pass's MFLO)
