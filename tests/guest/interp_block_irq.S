# Timer 2 interrupts landing in the middle of a loop of loads, stores, ALU
# work and branches. The handler at 0x80000080 counts entries at 0x80000100,
# logs each EPC in a ring at 0x80000200, acknowledges the timer and returns
# with JR + RFE. The loop's own results stay in registers and at `data`.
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
loop:
    lw    $t0, 0($s3)
    addu  $t1, $t1, $t0
    xor   $t2, $t1, $s2
    sll   $t3, $t2, 3
    sw    $t3, 4($s3)
    lh    $t4, 6($s3)
    andi  $t5, $t4, 0x7F
    bgtz  $t5, skip
    sb    $t5, 8($s3)            # delay slot store
    addiu $t6, $t6, 1
skip:
    sltu  $t7, $t5, $t6
    addu  $t8, $t8, $t7
    addiu $s2, $s2, -1
    bne   $s2, $zero, loop
    lw    $t9, 4($s3)            # delay slot load

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler

    .align 4
data:
    .word 0x12345677, 0, 0, 0
