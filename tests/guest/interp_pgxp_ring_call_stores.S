# A ring of legs through a call under timer 2 interrupts: the first leg
# loads a word, flips bits of it and stores it back, and calls the leaf with
# a store in the call's slot; the leaf counts in a register, stores it and
# returns; the leg after the call stores nothing (an LUI/ORI pair summed, the
# count stepped down). Its runs are tracked (no steady lap holds a JAL or a
# JR), and a stop anywhere leaves the guest's last store in some leg before
# it, or in the lap before. Two rows of laps; nothing stores past the last
# one, so the last store the program makes is the ring's. The handler logs
# each EPC as epc_ring_handler's.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s6, $ra               # the calls below take $ra
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $a2, 0x8011            # the words, on a page of their own
    li    $t0, 0x1234
    sw    $t0, 0($a2)
    move  $t3, $zero
    move  $t4, $zero
    la    $s7, rows
    la    $fp, rows_end
    timer2_irq_start 997

row:
    lw    $s3, 0($s7)            # the laps
    b     top
    nop

    .balign 64
top:
    lw    $v1, 0($a2)
    xori  $v1, $v1, 0x7d
    sw    $v1, 0($a2)
    jal   leaf
    sw    $s3, 4($a2)            # the call's slot
    lui   $t2, 0x1234            # no store in this leg
    ori   $t2, $t2, 0x5678
    addu  $t3, $t3, $t2
    addiu $s3, $s3, -1
    bne   $s3, $zero, top
    nop
    addiu $s7, $s7, 4
    bne   $s7, $fp, row
    nop
    move  $ra, $s6
    mtc0  $zero, $12             # interrupts off, and no store after the ring's
    nop
    jr    $ra
    nop

    .balign 64
leaf:
    addiu $t4, $t4, 3
    sw    $t4, 8($a2)
    jr    $ra
    addu  $t5, $t4, $t3

rows:
    .word 3000, 1700
rows_end:

    handler_vector               # copied to 0x80000080

    epc_ring_handler
