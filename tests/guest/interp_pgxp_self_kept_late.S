# interp_pgxp_self_kept_fraction's loops, the outer one giving $t6 a
# shift's fraction before each of its first 600 entries and a 32-bit value
# of precise halves before each of the rest: every early entry meets kinds
# other than those the verdict the one before held (its first pass turns
# them), every late one the same kinds. The handler still gives $t6 either
# as its entry count's bit 0 says. The same words are stored by the outer
# count at 0x80111000, 0x80112400, 0x80113800, 0x80114C00 and 0x80116000 on.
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
    lw    $t8, 4($t2)            # the OR's start, of no shadow
    li    $a2, 0x1234
    li    $s2, 1200

    timer2_irq_start 1013

outer:
    jal   leaf                   # twice: its return goes two ways (no ring)
    nop
    jal   leaf
    addiu $a3, $a3, 2            # delay slot
    multu $a2, $a3               # a unit step: the outer loop is no run of legs
    slti  $t4, $s2, 601
    bne   $t4, $zero, late
    lui   $t6, 0x0003            # delay slot: a 32-bit value of precise halves
    ori   $t6, $zero, 0x4301
    b     entry
    sra   $t6, $t6, 1            # delay slot: an early entry's fraction
late:
    ori   $t6, $t6, 0x4567
entry:
    move  $t3, $t6
    lui   $t8, 0x0003            # the OR's, a 32-bit value of precise halves
    ori   $t8, $t8, 0x1000
    mflo  $t1
    ori   $v0, $zero, 0xE1B0     # the count, 13 passes
    ori   $a0, $zero, 0xE1A3
self:
    or    $t9, $t8, $zero        # the OR's of the pass before
    and   $t3, $t3, $v0
    addiu $v0, $v0, -1
    bne   $v0, $a0, self
    or    $t8, $t3, $t6          # delay slot
self_end:
    sll   $t0, $s2, 2            # the entry's words
    addu  $t0, $t0, $s5
    sw    $t3, 0x1000($t0)
    sw    $t8, 0x2400($t0)
    sw    $v0, 0x3800($t0)
    sw    $t9, 0x4C00($t0)
    addiu $t7, $t9, 1
    sw    $t7, 0x6000($t0)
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
    ori   $t6, $zero, 0x4301
    b     logs
    sra   $t6, $t6, 1            # delay slot: a fraction
tprecise:
    lui   $t6, 0x0003
    ori   $t6, $t6, 0x4567
    epc_ring_handler logs

    .balign 4
values:                          # $t6, the OR's start
    .word 0x00034567, 0x00001000
