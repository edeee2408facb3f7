# A short loop on itself as C compilers leave one around a 16-bit count
# kept in a register: the count plus one and the count stored to a half in
# turn, a half loaded twice into a register the pass then overwrites, a
# word copied onto itself through two pointers loaded from words, the count
# stepped down by 2 and masked to 16 bits in the delay slot, 9 passes an
# entry, from an outer loop that calls a leaf twice (no ring) and
# multiplies (no run of legs), 1200 times. Timer 2 interrupts land among
# the entries; the handler gives the count a 32-bit value of precise halves
# or a 16-bit one as its entry count's bit 0 says, then logs each EPC as
# interp_block_irq's does. After each entry the stored half's word, the
# count and the copied word are stored by the outer count at 0x80111000,
# 0x80112400 and 0x80113800 on.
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
    addiu $t0, $s5, 0x20         # the copied word
    sw    $t0, 0x10($s5)         # both pointers to it
    sw    $t0, 0x14($s5)
    la    $t2, values
    lw    $t3, 0($t2)
    lw    $t4, 4($t2)
    sw    $t3, 0x20($s5)         # the copied word, of no shadow
    sw    $t4, 0x30($s5)         # the loaded half's word
    addiu $a0, $s5, 0x30
    li    $v0, 0x7FF3            # the count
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
    li    $v1, 9                 # the passes
self:
    addiu $a1, $v0, 1
    sh    $a1, 0x70($s5)
    lhu   $a1, 0($a0)
    sh    $v0, 0x70($s5)
    lhu   $a1, 0($a0)
    lw    $a2, 0x10($s5)
    lw    $a1, 0x14($s5)
    lw    $a2, 0($a2)
    addiu $v0, $v0, -2
    sw    $a2, 0($a1)
    addiu $v1, $v1, -1
    bne   $v1, $zero, self
    andi  $v0, $v0, 0xFFFF       # delay slot
    .set SELF_HALF_STORED, 1
    .include "interp_pgxp_self_half_tail.inc"
