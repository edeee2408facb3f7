# Self-loops that come back to their top in the state they began in, long
# enough to cross the interpreter's periodic polls, with timer 2 interrupts
# landing among their passes. The handler at 0x80000080 counts entries at
# 0x80000100 and logs each EPC in a ring at 0x80000200.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 0x2345

    li    $s2, 40000
    lui   $s3, 0x8011            # data on a page of its own, away from the code
    li    $t0, 0x12345677
    sw    $t0, 0($s3)
mixed:                           # a load, register steps and a store
    lw    $t0, 0($s3)
    addu  $t1, $t1, $t0
    xor   $t2, $t1, $s2
    sll   $t3, $t2, 3
    sw    $t3, 4($s3)
    addiu $s2, $s2, -1
    bne   $s2, $zero, mixed
    sltiu $t4, $t3, 100          # delay slot

    li    $s2, 30000
slot_load:                       # a load in the delay slot, pending at the top
    addu  $t5, $t5, $t9
    sw    $t5, 8($s3)
    addiu $s2, $s2, -1
    bne   $s2, $zero, slot_load
    lw    $t9, 8($s3)            # delay slot load

    li    $s2, 50000
wait:                            # a flag read and a countdown
    lw    $t6, 12($s3)
    addiu $s2, $s2, -1
    bne   $s2, $zero, wait
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler
