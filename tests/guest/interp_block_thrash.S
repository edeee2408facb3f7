# A loop whose code is larger than the instruction cache (thrash.inc): every
# pass misses in every block. Timer 2 interrupts land among the passes; the
# handler at 0x80000080 counts entries at 0x80000100 and logs each EPC in a
# ring at 0x80000200.
    .set noreorder
    .include "psx.inc"
    .include "thrash.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s5, $ra
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 997

    li    $s2, 60
    la    $s3, data
    thrash_passes
    move  $ra, $s5

    timer2_irq_stop

    thrash_leaf_code

    handler_vector               # copied to 0x80000080

    epc_ring_handler

    .align 4
data:
    .word 0x12345677, 0, 0, 0
