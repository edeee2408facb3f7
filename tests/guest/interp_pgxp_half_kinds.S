# Timer 2 interrupts landing in loops that store halves of registers whose
# PGXP kinds their values decide (CPU mode): a loaded half XORed and stored
# back for the next pass's load, a masked counter, its sum with a negative
# immediate (a scalar whose halves drop below 0x40), a sum carrying past 16
# bits (a scalar that is no 16-bit value) and a LUI's, into both halves of
# words, the word loaded back and summed; then the same in a self-loop inside
# an outer loop that stores halves of its own. The handler logs each EPC as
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
    ori   $t5, $zero, 0xFFFF
    ori   $t3, $zero, 0x7F
loop:
    lhu   $t1, 0($s3)
    addiu $t3, $t3, -1
    xori  $t2, $t1, 0x155
    sh    $t2, 0($s3)
    andi  $t3, $t3, 0x7F
    sh    $t3, 2($s3)
    addiu $t4, $t3, -0x40
    sh    $t4, 4($s3)
    addu  $t7, $t3, $t5
    sh    $t7, 6($s3)
    lui   $t6, 0x1234
    sh    $t6, 8($s3)
    lw    $t8, 0($s3)
    addiu $s2, $s2, -1
    addu  $t9, $t9, $t8
    bne   $s2, $zero, loop
    sh    $t9, 10($s3)           # delay slot store

    li    $s4, 300
    ori   $a2, $zero, 0x30
outer:
    li    $a0, 5
inner:
    lhu   $a1, 12($s3)
    addiu $a0, $a0, -1
    xori  $a1, $a1, 0x0F0F
    sh    $a1, 12($s3)
    andi  $a3, $a0, 0xFF
    addu  $v0, $a3, $t5
    sh    $v0, 14($s3)
    bne   $a0, $zero, inner
    sh    $a3, 16($s3)           # delay slot store
    addiu $a2, $a2, -1
    andi  $a2, $a2, 0x3F
    addiu $v1, $a2, -0x20
    sh    $v1, 18($s3)
    lw    $t8, 12($s3)
    addiu $s4, $s4, -1
    addu  $t9, $t9, $t8
    bne   $s4, $zero, outer
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler
