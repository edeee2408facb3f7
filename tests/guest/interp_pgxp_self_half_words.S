# A short loop on itself as C compilers leave a spin that never ends: an
# 8-bit count kept in a register stored to a half, two constants stored to
# words of their own, the count stepped down and masked to 8 bits in the
# delay slot, and no load, 40 passes an entry, from an outer loop that
# calls a leaf twice (no ring) and multiplies (no run of legs), 1200 times.
# Timer 2 interrupts land among the entries; the handler gives the count a
# 32-bit value of precise halves or a 16-bit one as its entry count's bit 0
# says, then logs each EPC as interp_block_irq's does. After each entry the
# stored half's word, the count and a stored word are stored by the outer
# count at 0x80111000, 0x80112400 and 0x80113800 on.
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
    li    $v0, 0x73              # the count
    li    $a0, -9
    li    $a1, -1
    li    $a2, 0x1234
    li    $s2, 1200

    timer2_irq_start 1013

outer:
    jal   leaf                   # twice: its return goes two ways (no ring)
    nop
    jal   leaf
    addiu $a3, $a3, 2            # delay slot
    multu $a2, $a3               # a unit step: the outer loop is no run of legs
    mflo  $t1
    li    $v1, 40                # the passes
self:
    addiu $t2, $v0, -1
    sh    $v0, 0x70($s5)
    sw    $a0, 0x40($s5)
    sw    $a1, 0x44($s5)
    addiu $v1, $v1, -1
    bne   $v1, $zero, self
    andi  $v0, $t2, 0xFF         # delay slot
    .set SELF_HALF_STORED, 0
    .include "interp_pgxp_self_half_tail.inc"
