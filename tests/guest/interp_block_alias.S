# A loop whose two blocks lie 4 KB apart, so their words share the
# instruction cache's lines and every pass misses in both; timer 2
# interrupts land among the passes. The handler at 0x80000080 counts entries
# at 0x80000100 and logs each EPC in a ring at 0x80000200.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 997

    li    $s2, 3000
    la    $s3, data
    b     loop
    nop
    .balign 16
    nop
    nop
loop:                            # word 2 of its line
    lw    $t0, 0($s3)
    addu  $t1, $t1, $t0
    xor   $t2, $t1, $s2
    sll   $t3, $t2, 3
    sw    $t3, 4($s3)
    lh    $t4, 6($s3)
    andi  $t5, $t4, 0x7F
    addu  $t6, $t6, $t5
    j     far
    addu  $t8, $t8, $t5          # delay slot
    .org  loop - _start + 0x1000
far:                             # the same lines as loop's
    lw    $t7, 4($s3)
    sltu  $t9, $t5, $t6
    addu  $t8, $t8, $t9
    addiu $s2, $s2, -1
    bne   $s2, $zero, loop
    xor   $t1, $t1, $t7          # delay slot

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler

    .align 4
data:
    .word 0x12345677, 0, 0, 0
