# interp_pgxp_self_kept's loops, the outer one giving $t6 (the AND's first
# source's copy, the OR's second) one of four values by its count before
# each entry: a 32-bit value of precise halves, a 16-bit one, a word loaded
# with no shadow and zero, so that the short loop's entries take turns among
# four kinds, more than a block's two near verdicts hold. Timer 2 interrupts
# land among the entries; the handler turns $t6 as interp_pgxp_self_kept's
# does, then logs each EPC. After each entry the AND, the OR and the count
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
    lw    $t8, 4($t2)            # the XOR's start, of no shadow
    li    $a2, 0x1234
    li    $s2, 1200

    timer2_irq_start 1013

outer:
    jal   leaf                   # twice: its return goes two ways (no ring)
    nop
    jal   leaf
    addiu $a3, $a3, 2            # delay slot
    multu $a2, $a3               # a unit step: the outer loop is no run of legs
    andi  $t7, $s2, 3            # $t6's kind by the count
    beq   $t7, $zero, kinds_done
    lui   $t6, 0x0003            # delay slot: 32 bits of precise halves
    addiu $t7, $t7, -1
    beq   $t7, $zero, kinds_done
    ori   $t6, $zero, 0xC3A5     # delay slot: 16 bits
    addiu $t7, $t7, -1
    bne   $t7, $zero, kinds_done
    move  $t6, $zero             # delay slot: zero
    lw    $t6, 0($t2)            # a word of no shadow
    nop
kinds_done:
    move  $t3, $t6
    mflo  $t1
    ori   $v0, $zero, 0xE1B0     # the count, 13 passes
    ori   $a0, $zero, 0xE1A3
self:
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
    b     logs
    ori   $t6, $zero, 0xC3A5     # delay slot: 16 bits
tprecise:
    lui   $t6, 0x0003
    ori   $t6, $t6, 0x4567
    epc_ring_handler logs

    .balign 4
values:                          # $t6, the XOR's start
    .word 0x00034567, 0x00001000
