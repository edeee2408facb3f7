# Timer 2 interrupts landing in an inner loop whose branch on the count's
# low bit changes its successor, inside an outer loop whose body begins
# with 32 steps the decoder cuts at the bound: a fall into the inner loop's
# first block. The blocks from there make no ring (the inner loop's blocks
# have two ways on each), with the fall among them; without the fall they
# are legs run one after another. The sums end at 0x80110000 on; the
# handler logs each EPC as interp_block_irq's does.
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

    timer2_irq_start 1999

    li    $s2, 40
    move  $t2, $zero
    move  $t3, $zero
    move  $t7, $zero
    move  $t9, $zero
    .balign 64
outer:
    .rept 16
    addu  $t2, $t2, $s2
    xor   $t3, $t3, $t2
    .endr
    li    $t0, 600               # 33: past the bound, the inner loop's first block
inner:
    andi  $t1, $t0, 1
    beq   $t1, $zero, even
    addiu $t0, $t0, -1           # delay slot
    addu  $t7, $t7, $t3
    xor   $t9, $t9, $t7
even:
    addu  $t9, $t9, $t0
    bne   $t0, $zero, inner
    sll   $t4, $t9, 1            # delay slot
    sw    $t9, 0($s3)
    sw    $t7, 4($s3)
    addiu $s2, $s2, -1
    bne   $s2, $zero, outer
    sw    $t4, 8($s3)            # delay slot

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler
