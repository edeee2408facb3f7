# A loop on itself as csmith leaves one inside an outer loop: a count kept
# in a word (LW, ADDIU, BGEZ, SW in its slot), two pointers loaded from
# words, an AND of a word loaded through one stored back there, a zero
# stored through the other, kept registers stored and stored over, a byte
# load, entered 1500 times from an outer loop that calls a leaf twice (its
# return goes two ways: no ring) with the count at 2 (three
# passes), every 64th entry at 40. The words it loads hold precise halves
# or no shadow as the outer count's bit 5 says, and the handler, where
# timer 2 lands outside the loop, turns the word loaded through the first
# pointer to 0x00F00F0F of one or the other in turn, then logs each EPC as
# interp_block_irq's does. After each entry $v0, $a0 and $t8 (what the
# pass loaded through the pointer) are stored by the outer count at
# 0x80111000, 0x80112800 and 0x80114000 on. The words are at 0x80110000 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s4, $ra
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s5, 0x8011            # the words, on a page of their own
    addiu $t0, $s5, 0x40
    sw    $t0, 0x10($s5)         # the first pointer
    addiu $t0, $s5, 0x50
    sw    $t0, 0x1C($s5)         # the second
    la    $t2, values
    lw    $t0, 0($t2)            # of no shadow
    lw    $t1, 4($t2)
    sw    $t0, 0x7C($s5)         # (the handler's copies)
    sw    $t1, 0x78($s5)
    li    $t4, 0x1234
    li    $t5, 0x5678
    li    $a0, -1
    li    $s2, 1500

    timer2_irq_start 1013

outer:
    jal   leaf                   # twice: its return goes two ways (no ring)
    nop
    jal   leaf
    addiu $a3, $a3, 2            # delay slot
    andi  $t0, $s2, 32           # the words' shadows: precise halves or none
    bne   $t0, $zero, precise
    nop
    lw    $t0, 0x7C($s5)
    lw    $t1, 0x78($s5)
    b     counted
    nop
precise:
    lui   $t0, 0x0001
    ori   $t0, $t0, 0x2345
    lui   $t1, 0x00F0
    ori   $t1, $t1, 0x0F0F
counted:
    sw    $t0, 0x14($s5)
    sw    $t1, 0x18($s5)
    sw    $t1, 0x40($s5)
    andi  $t0, $s2, 63
    bne   $t0, $zero, 1f
    li    $t0, 2                 # delay slot: three passes
    li    $t0, 40
1:  sw    $t0, 0x30($s5)         # the count
    addiu $t4, $t4, 5
self:
    lw    $t6, 0x10($s5)         # the first pointer
    lw    $v0, 0x14($s5)
    lw    $t8, 0($t6)
    nop
    and   $v0, $t8, $a0
    sw    $v0, 0($t6)
    lw    $v0, 0x18($s5)
    lw    $t7, 0x1C($s5)         # the second pointer
    lw    $a0, 0x14($s5)
    sw    $zero, 0($t7)
    sw    $t4, 0x20($s5)
    sw    $t5, 0x24($s5)
    lb    $v1, 0x28($s5)
    sw    $zero, 4($t7)
    lw    $a0, 0x30($s5)         # the count
    sw    $t5, 0x20($s5)
    addiu $a0, $a0, -1
    sw    $t4, 0x24($s5)
    bgez  $a0, self
    sw    $a0, 0x30($s5)         # delay slot
self_end:
    sll   $t0, $s2, 2            # the entry's words
    addu  $t0, $t0, $s5
    sw    $v0, 0x1000($t0)
    sw    $a0, 0x2800($t0)
    sw    $t8, 0x4000($t0)
    addiu $s2, $s2, -1
    bne   $s2, $zero, outer
    nop
    move  $ra, $s4

    timer2_irq_stop

leaf:
    jr    $ra
    addiu $a3, $a3, 1

    handler_vector               # copied to 0x80000080

handler:
    mfc0  $k0, $14               # the word turns only outside the loop
    la    $k1, self
    sltu  $k1, $k0, $k1
    bne   $k1, $zero, turn
    nop
    la    $k1, self_end
    sltu  $k1, $k0, $k1
    bne   $k1, $zero, logs
    nop
turn:
    lui   $k1, 0x8011
    lw    $k0, 0x88($k1)
    nop
    xori  $k0, $k0, 1
    bne   $k0, $zero, kprecise
    sw    $k0, 0x88($k1)         # delay slot
    lw    $k0, 0x7C($k1)         # of no shadow
    b     logs
    sw    $k0, 0x40($k1)         # delay slot
kprecise:
    lui   $k0, 0x00F0
    ori   $k0, $k0, 0x0F0F
    sw    $k0, 0x40($k1)
    epc_ring_handler logs

    .balign 4
values:
    .word 0x00F00F0F, 0x00F00F0F
