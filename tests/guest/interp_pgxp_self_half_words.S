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
self_end:
    sll   $t0, $s2, 2            # the entry's words
    addu  $t0, $t0, $s5
    lw    $t3, 0x70($s5)
    sw    $t3, 0x1000($t0)
    sw    $v0, 0x2400($t0)
    lw    $t3, 0x40($s5)
    sw    $t3, 0x3800($t0)
    sw    $t1, 0x80($s5)
    addiu $a0, $a0, 5            # the stored words move between entries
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
    lui   $k0, 0x8000
    lw    $k0, 0x100($k0)
    andi  $k0, $k0, 1
    bne   $k0, $zero, cprecise
    nop
    b     logs
    ori   $v0, $zero, 0xC3A5     # (delay slot) 16 bits
cprecise:
    lui   $v0, 0x0003
    ori   $v0, $v0, 0x4567
    epc_ring_handler logs
