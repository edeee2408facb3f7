# A short loop on itself as C compilers leave one around a 64-bit count
# (interp_pgxp_self_unread_or's first): the high word less the borrow the
# delay slot's SLTIU gave, an OR of the count's low word and a constant of
# precise halves whose kind turns with the count's low bits and which no
# step reads before the slot writes it again, then a pointer loaded from a
# fixed word, a load through it no step reads, a word copied and the
# branch on the count. 40 passes an entry, from an outer loop that calls
# a leaf twice (no ring) and multiplies (no run of legs), 600 times. Timer
# 2's handler turns the pointer odd: the load through it, between the OR
# and the slot, raises address errors whose handler keeps a0 and v1 by
# entry at 0x80001000 and 0x80001400 (the OR's kind as the pass left it),
# aligns the pointer again on the third and returns past the load. Both
# handlers log each EPC as interp_block_irq's does. After each entry the
# registers the loop leaves and the pointer are stored by the outer count
# at 0x80111000, 0x80112400, 0x80113800 and 0x80114C00 on.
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
    lw    $t3, 0($t2)
    sw    $t3, 0x24($s5)         # the copied word, of no shadow
    lui   $t5, 0x3635            # the OR's constant, of precise halves
    ori   $t5, $t5, 0xCE6E
    lui   $v0, 0x4B6A            # the count's low word
    ori   $v0, $v0, 0x918C
    lui   $v1, 0x0012            # its high word
    move  $a0, $zero
    li    $a2, 0x1234
    li    $s2, 600
    addiu $t3, $s5, 0x30         # the pointer, aligned
    sw    $t3, 0x190($s5)
    li    $t3, 3                 # the address errors before the handler aligns it
    sw    $t3, 0x10C($s1)

    timer2_irq_start 1013

outer:
    jal   leaf                   # twice: its return goes two ways (no ring)
    nop
    jal   leaf
    addiu $a3, $a3, 2            # delay slot
    multu $a2, $a3               # a unit step: the outer loop is no run of legs
    mflo  $t1
    addiu $t7, $v0, -40          # the count each loop ends at
self1:
    lw    $a1, 0x24($s5)
    addiu $v0, $v0, -1
    subu  $v1, $v1, $a0
    or    $a0, $v0, $t5
    lw    $t9, 0x190($s5)        # the pointer, odd from a timer interrupt on for three passes
    lw    $t4, 0($t9)            # a word no step reads
    sw    $a1, 0x20($s5)
    bne   $v0, $t7, self1
    sltiu $a0, $v0, 1            # delay slot
    sll   $t0, $s2, 2            # the entry's words
    addu  $t0, $t0, $s5
    sw    $a0, 0x1000($t0)
    sw    $v1, 0x2400($t0)
    sw    $t9, 0x3800($t0)
    sw    $v0, 0x4C00($t0)
    sltiu $a0, $v0, 1
    sw    $t1, 0x80($s5)
    addiu $s2, $s2, -1
    bne   $s2, $zero, outer
    addiu $a2, $a2, 3            # delay slot
    move  $ra, $s4

    timer2_irq_stop

leaf:
    jr    $ra
    addiu $a3, $a3, 1

    handler_vector               # copied to 0x80000080

# A load's address error keeps a0 and v1 by entry, aligns the pointer on
# every third and returns past the load; timer 2's entries log their EPC
# and turn the pointer odd.
handler:
    lui   $k1, 0x8000
    mfc0  $k0, $13
    nop
    andi  $k0, $k0, 0x7C
    xori  $k0, $k0, 0x10         # a load's address error
    bnez  $k0, timer
    nop
    epc_ring_count $a0, $v1
    lui   $k0, 0x8000
    sw    $k1, 0x188($k0)
    lw    $k1, 0x10C($k0)
    nop
    addiu $k1, $k1, -1
    bgtz  $k1, 1f
    sw    $k1, 0x10C($k0)
    addiu $k1, $s5, 0x30         # the third aligns the pointer again
    sw    $k1, 0x190($s5)
    li    $k1, 3
    sw    $k1, 0x10C($k0)
1:  lw    $k1, 0x188($k0)
    nop
    addiu $k1, $k1, 4
    jr    $k1
    rfe
timer:
    epc_ring_log
    addiu $k1, $s5, 0x31         # the pointer odd
    sw    $k1, 0x190($s5)
    jr    $k0
    rfe

    .balign 4
values:                          # the copied word
    .word 0x80110808
