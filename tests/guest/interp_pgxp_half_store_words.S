# Timer 2 interrupts landing in loops whose half stores meet words of every
# shadow state (CPU mode): $zero, a loaded half, a masked count, a scalar
# below zero and a loaded word (whose shadow the seeded words give it) into
# either half of words a SW gave a whole shadow, of words only half stores
# reach, and of words no store reached before (a pointer stepping a half a
# pass, so each word's first store meets no live shadow); then the same in
# the legs of an outer loop whose inner loop stores a pair of LUI words. The
# handler logs each EPC as interp_block_irq's does; the words are at
# 0x80110000 on, the stepped ones at 0x80111000 and 0x80112000 on.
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
    ori   $s5, $s3, 0x1000       # the stepped halves
    li    $s2, 1500
    ori   $t3, $zero, 0x5F0
loop:
    lw    $t1, 0x40($s3)         # a seeded word: a shadow the store holds
    sh    $zero, 2($s3)          # into the high half of a word the SW below wrote
    lhu   $t2, 4($s3)
    sh    $t2, 0x0A($s3)
    addiu $t3, $t3, 3
    andi  $t3, $t3, 0x7FF
    sh    $t3, 8($s3)
    addiu $t6, $t3, -0x400
    sh    $t6, 0x0E($s3)
    sh    $t1, 0x0C($s3)
    sh    $t1, 0x12($s3)
    sh    $t3, 0($s5)            # a word no store reached, then its other half
    addiu $s5, $s5, 2
    lui   $t4, 0x4321
    ori   $t4, $t4, 0x8765
    sw    $t4, 0($s3)
    lw    $t7, 8($s3)
    addu  $t5, $t3, $t7
    sw    $t5, 4($s3)
    addiu $s2, $s2, -1
    bne   $s2, $zero, loop
    sh    $t5, 0x10($s3)         # delay slot store

    ori   $s5, $s3, 0x2000
    lui   $a1, 0xC79E
    ori   $a1, $a1, 0xBEF9
    lui   $a0, 0xF3B0
    ori   $a0, $a0, 0x6D9E
    li    $s4, 200
outer:
    move  $t0, $zero
    sh    $zero, 0x20($s3)
    sh    $t0, 0($s5)            # stepped: a fresh word's low half, then its high one
    addiu $s5, $s5, 2
inner:
    lhu   $v0, 0x20($s3)
    andi  $v0, $v0, 0xFFFF
    sll   $v0, $v0, 3
    addu  $v0, $s3, $v0
    sw    $a0, 0x80($v0)
    sw    $a1, 0x84($v0)
    lhu   $v0, 0x20($s3)
    addiu $v0, $v0, 1
    andi  $v0, $v0, 0xFFFF
    sh    $v0, 0x20($s3)
    lw    $t1, 0x44($s3)
    sh    $t1, 0x26($s3)
    lhu   $v0, 0x20($s3)
    sltiu $v0, $v0, 3
    bnez  $v0, inner
    sh    $v0, 0x22($s3)         # delay slot store
    addiu $s4, $s4, -1
    bne   $s4, $zero, outer
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler
