# Waits longer than a block under timer 2 interrupts (the handler at
# 0x80000080 counts entries at 0x80000100 and logs each EPC in a ring at
# 0x80000200), each a ring whose first block the bound cuts to fall into
# the next: one whose lap makes two checked transfers to different pcs, one
# entered at the block holding its only branch, whose lap makes that one
# transfer, and one like it whose lap stores a word it never changes.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector
    lui   $s3, 0x8011

    timer2_irq_start 20000

    li    $t0, 12
two_next:
    lw    $t8, 0x100($s1)
two:
    .rept 36
    addu  $t4, $t5, $t6
    .endr
    lw    $t1, 0x100($s1)
    bne   $t1, $t8, two_out
    nop
    .rept 4
    addu  $t4, $t5, $t6
    .endr
    b     two
    nop
two_out:
    addiu $t0, $t0, -1
    bne   $t0, $zero, two_next
    nop

    li    $t0, 12
one_next:
    lw    $t8, 0x100($s1)
    b     one_check
    nop
one:
    .rept 32
    addu  $t4, $t5, $t6
    .endr
one_check:
    lw    $t1, 0x100($s1)
    beq   $t1, $t8, one
    nop
    addiu $t0, $t0, -1
    bne   $t0, $zero, one_next
    nop

    li    $t0, 12
    sw    $t4, 0x10($s3)
store_next:
    lw    $t8, 0x100($s1)
    b     store_check
    nop
store:
    sw    $t4, 0x10($s3)
    .rept 31
    addu  $t4, $t5, $t6
    .endr
store_check:
    lw    $t1, 0x100($s1)
    beq   $t1, $t8, store
    nop
    addiu $t0, $t0, -1
    bne   $t0, $zero, store_next
    nop

    sw    $t0, 0($s3)
    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler
