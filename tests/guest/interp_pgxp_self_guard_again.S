# The self-loop of interp_pgxp_self_again with its sum made a guard: the
# second word loaded is 7 (with no shadow, or precise halves when the
# handler turns it), the sum starts each entry at 0xFFC0 loaded from a word
# of no shadow, and an XOR of it with a constant takes a kind that turns as
# the sum passes 0xFFFF, ten passes into each entry's thirteen (a guard
# failing part-way through every run of the scalar rule). The handler turns
# $t6 between precise halves and no shadow as in that program, so that some
# entries meet the loop with kinds its scalar verdict holds for and others
# with kinds only its followed verdict does, runs of the two taking turns on
# the one block. After each entry the sum, the copies, the XOR's sum, W as
# loaded and the guard's XOR are stored by the outer count at 0x80111000,
# 0x80112400, 0x80116000, 0x80113800, 0x80114C00 and 0x80117400 on. The words are at 0x80110000 on (W at 0).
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
    la    $t2, values
    lw    $t0, 0($t2)            # W's value, of no shadow
    lw    $t6, 4($t2)            # $t6's, of no shadow
    lw    $t1, 8($t2)
    sw    $t0, 0x00($s5)         # W
    sw    $t1, 0x04($s5)         # the second word loaded
    sw    $t0, 0x7C($s5)         # (the handler's copies)
    sw    $t6, 0x78($s5)
    sw    $t1, 0x74($s5)
    move  $t7, $s5
    addiu $t5, $s5, 0x40         # where the turned register goes
    li    $a2, 0x1234
    li    $s2, 1200
    li    $s6, 2                 # the guard's XOR's constant

    timer2_irq_start 1013

outer:
    jal   leaf                   # twice: its return goes two ways (no ring)
    nop
    jal   leaf
    addiu $a3, $a3, 2            # delay slot
    move  $t4, $a2
    li    $v0, 13
    move  $t3, $zero
    lw    $t8, 12($t2)           # the sum, of no shadow: past 0xFFFF on the tenth pass
    nop
self:
    addu  $t8, $t8, $a1          # the pass before's second word
    xor   $s7, $t8, $s6          # its kind turns with the sum: a guard
    move  $s3, $a1
    addiu $v0, $v0, -1
    xori  $t4, $t4, 0x61
    andi  $v0, $v0, 0xFFFF
    lw    $a0, 0($t7)            # W
    xor   $t3, $t3, $t6
    move  $t9, $t6
    lw    $a1, 4($t7)
    bne   $v0, $zero, self
    sw    $t4, 0($t5)            # delay slot
self_end:
    sll   $t0, $s2, 2            # the entry's words
    addu  $t0, $t0, $s5
    sw    $t8, 0x1000($t0)
    sw    $t9, 0x2400($t0)
    sw    $t3, 0x3800($t0)
    sw    $a0, 0x4C00($t0)
    sw    $t4, 0x80($s5)
    sw    $s3, 0x6000($t0)
    sw    $s7, 0x7400($t0)
    addiu $s2, $s2, -1
    bne   $s2, $zero, outer
    addiu $a2, $a2, 3            # delay slot
    move  $ra, $s4

    timer2_irq_stop

leaf:
    jr    $ra
    addiu $a3, $a3, 1

    handler_vector               # copied to 0x80000080

handler:
    mfc0  $k0, $14               # the words turn only between entries
    la    $k1, self
    sltu  $k1, $k0, $k1
    bne   $k1, $zero, words
    nop
    la    $k1, self_end
    sltu  $k1, $k0, $k1
    bne   $k1, $zero, tturn
    nop
words:
    lui   $k1, 0x8011            # each time they turn: the flag
    lw    $k0, 0x88($k1)
    nop
    xori  $k0, $k0, 1
    bne   $k0, $zero, wprecise
    sw    $k0, 0x88($k1)         # delay slot
    lw    $k0, 0x7C($k1)         # the words of no shadow (a load's word's)
    nop
    sw    $k0, 0($k1)
    lw    $k0, 0x74($k1)
    b     tturn
    sw    $k0, 4($k1)            # delay slot
wprecise:
    lui   $k0, 0x0001            # constants: precise halves
    ori   $k0, $k0, 0x2345
    sw    $k0, 0($k1)
    ori   $k0, $zero, 7
    sw    $k0, 4($k1)
tturn:
    lui   $k0, 0x8000
    lw    $k0, 0x100($k0)
    lui   $k1, 0x8011
    andi  $k0, $k0, 4
    bne   $k0, $zero, tprecise
    nop
    lw    $t6, 0x78($k1)         # $t6 of no shadow
    b     logs
    nop
tprecise:
    lui   $t6, 0x0003
    ori   $t6, $t6, 0x4567
    epc_ring_handler logs

    .balign 4
values:                          # W, $t6, the second word, the sum's start
    .word 0x00012345, 0x00034567, 7, 0xFFC0
