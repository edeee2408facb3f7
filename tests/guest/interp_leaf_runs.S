# A leaf called from four sites of a loop, each in a run of 12 passes of
# its own, so that its return goes to one caller many times running, then
# to the next (more callers than a memo's two links). Timer 2 interrupts
# land among the passes; the handler at 0x80000080 counts entries at
# 0x80000100 and logs each EPC in a ring at 0x80000200. The sums end in
# `data` and in t1-t5.
    .set noreorder
    .include "psx.inc"

# A run of 12 calls of the leaf, its return summed into \sum by \op.
    .macro leaf_run op, sum
    li    $s4, 12
.Lrun\@:
    jal   leaf
    addu  $t2, $t2, $s4          # delay slot
    \op   \sum, \sum, $v0
    addiu $s4, $s4, -1
    bnez  $s4, .Lrun\@
    nop
    .endm
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s5, $ra
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 997

    la    $s3, data
    li    $s2, 400
outer:
    leaf_run addu, $t1
    leaf_run subu, $t3
    sw    $t3, 4($s3)
    leaf_run xor, $t4
    leaf_run addu, $t5
    addiu $s2, $s2, -1
    bnez  $s2, outer
    sw    $t1, 8($s3)            # delay slot
    sw    $t4, 12($s3)

    move  $ra, $s5

    timer2_irq_stop

leaf:
    addu  $v0, $t2, $t4
    xori  $v0, $v0, 0x5A5
    jr    $ra
    srl   $v0, $v0, 1            # delay slot

    handler_vector               # copied to 0x80000080

    epc_ring_handler

    .align 4
data:
    .word 0x12345677, 0, 0, 0, 0, 0, 0, 0
