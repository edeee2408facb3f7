# Three short loops on themselves as C compilers leave one around a 64-bit
# count: the high word less the borrow the delay slot's SLTIU gave, an OR
# of the count's low word and a constant of precise halves (whose kind
# turns with the count's low bits), a word copied, and the branch on the
# count. In the first, no step reads the OR's result before the slot
# writes it again; the second stores it before the branch, the third's
# slot steps it with an XORI: their OR's kind is read. 40 passes an
# entry each, from an outer loop that calls a leaf twice (no ring) and
# multiplies (no run of legs), 600 times. Timer 2 interrupts land among
# the entries; the handler logs each EPC as interp_block_irq's does and
# keeps a0 and v1 by entry at 0x80001000 and 0x80001400.
# After each entry the registers the loops leave and the stored word are
# stored by the outer count at 0x80111000, 0x80112400, 0x80113800 and
# 0x80114C00 on.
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
    sw    $a1, 0x20($s5)
    bne   $v0, $t7, self1
    sltiu $a0, $v0, 1            # delay slot
    addiu $t7, $v0, -40
self2:
    lw    $a1, 0x24($s5)
    addiu $v0, $v0, -1
    subu  $v1, $v1, $a0
    or    $a0, $v0, $t5
    sw    $a0, 0x28($s5)         # the OR's result stored
    bne   $v0, $t7, self2
    sltiu $a0, $v0, 1            # delay slot
    addiu $t7, $v0, -40
self3:
    lw    $a1, 0x24($s5)
    addiu $v0, $v0, -1
    subu  $v1, $v1, $a1
    or    $a0, $v0, $t5
    sw    $a1, 0x20($s5)
    bne   $v0, $t7, self3
    xori  $a0, $a0, 0x800        # (delay slot) stepped from the OR's result, its low half kept
    sll   $t0, $s2, 2            # the entry's words
    addu  $t0, $t0, $s5
    sw    $a0, 0x1000($t0)
    sw    $v1, 0x2400($t0)
    lw    $t3, 0x28($s5)
    sw    $t3, 0x3800($t0)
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

    epc_ring_handler handler, $a0, $v1

    .balign 4
values:                          # the copied word
    .word 0x80110808
