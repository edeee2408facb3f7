# Timer 2 interrupts landing in loops whose registers carry CPU-mode scalars
# other than their values beside ones whose kinds their values decide: a
# checksum times 31 plus a loaded word (its scalar past 32 bits within a few
# passes), a sum of a LUI's value that wraps, a counter, their sums, shifts
# and XORs, stored as words and halves and loaded back; then the same in a
# self-loop inside an outer loop. The handler logs each EPC as
# interp_block_irq's does; the words are at 0x80110000 on.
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

    lui   $s3, 0x8011            # data on a page of its own
    li    $s2, 2000
    li    $t2, 7
    lui   $t8, 0x4000
    ori   $t0, $zero, 0x123
    sw    $t0, 0($s3)
loop:
    lw    $t0, 0($s3)
    sll   $t1, $t2, 5
    subu  $t2, $t1, $t2
    addu  $t2, $t2, $t0
    addiu $t4, $t4, 1
    addu  $t5, $t4, $t2
    addu  $t7, $t7, $t8
    sra   $t6, $t2, 3
    xor   $t3, $t2, $t4
    sw    $t2, 4($s3)
    sh    $t6, 8($s3)
    sw    $t5, 12($s3)
    srl   $t9, $t7, 7
    subu  $t3, $t3, $t9
    andi  $t0, $t3, 0x3FF
    addiu $s2, $s2, -1
    bne   $s2, $zero, loop
    sw    $t0, 0($s3)            # delay slot store

    li    $s4, 300
outer:
    li    $a0, 5
inner:
    sll   $a1, $t2, 5
    subu  $t2, $a1, $t2
    addu  $t2, $t2, $a0
    addiu $a0, $a0, -1
    bne   $a0, $zero, inner
    addu  $t7, $t7, $t8          # delay slot
    lh    $a2, 8($s3)
    addu  $a3, $t2, $a2
    sw    $a3, 16($s3)
    sra   $v0, $t7, 4
    sh    $v0, 20($s3)
    addiu $s4, $s4, -1
    bne   $s4, $zero, outer
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler
