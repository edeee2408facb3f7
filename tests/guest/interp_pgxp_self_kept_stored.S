# A short loop on itself that counts a halfword in memory as csmith leaves
# one (an LHU, the half plus one masked to 16 bits, an SH back, a count
# down in a register), entered 7 passes at a time from an outer loop that
# calls a leaf twice (its return goes two ways: no ring) and multiplies (a
# unit step: no run of legs), 1200 times. Timer 2 interrupts land among the
# entries; the handler gives the counted word a 32-bit value of precise
# halves or a 16-bit one as its entry count's bit 0 says (the half the loop
# loads then of another kind, or the same), and $t6, which the loop's delay
# slot ORs into $t8, the same two in turn, then logs each EPC as
# interp_block_irq's does. After each entry the word, the OR and the count
# are stored by the outer count at 0x80111000, 0x80112400 and 0x80113800 on.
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
    lw    $t6, 0($t2)            # $t6's, of no shadow
    lw    $t8, 4($t2)            # the counted word's start, of no shadow
    addiu $a0, $s5, 0x40         # the counted word
    sw    $t8, 0($a0)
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
    li    $v1, 7                 # the count, 7 passes
self:
    lhu   $v0, 2($a0)
    addiu $v1, $v1, -1
    addiu $v0, $v0, 1
    andi  $v0, $v0, 0xFFFF
    sh    $v0, 2($a0)
    bne   $v1, $zero, self
    or    $t8, $t6, $v1          # delay slot
self_end:
    sll   $t0, $s2, 2            # the entry's words
    addu  $t0, $t0, $s5
    lw    $t3, 0($a0)
    sw    $t3, 0x1000($t0)
    sw    $t8, 0x2400($t0)
    sw    $v1, 0x3800($t0)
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

handler:
    lui   $k0, 0x8000
    lw    $k0, 0x100($k0)
    lui   $k1, 0x8011
    andi  $k0, $k0, 1
    bne   $k0, $zero, tprecise
    nop
    ori   $t6, $zero, 0xC3A5     # 16 bits
    b     logs
    sw    $t6, 0x40($k1)         # delay slot
tprecise:
    lui   $t6, 0x0003
    ori   $t6, $t6, 0x4567
    sw    $t6, 0x40($k1)
    epc_ring_handler logs

    .balign 4
values:                          # $t6, the counted word
    .word 0x00034567, 0x00021000
