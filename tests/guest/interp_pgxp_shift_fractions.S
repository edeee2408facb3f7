# Timer 2 interrupts landing in loops whose shifts right leave CPU-mode
# fractions (a sum's low bits shifted out) that word stores then store: a
# self-loop that sums halfwords as a vertex transform's integer maths does
# (scaled by shifts, a constant added, shifted right by 12), a nest whose
# inner loop stores its fractions, and two blocks linked around a divide.
# The fractions come of SRA and SRL, by constants and by registers, by more
# and by less than 16, of positive and negative sums, 16-bit and wider; they
# are stored to RAM, through KSEG1 and to the scratchpad, as halves and
# bytes too, one after a sum overwrote it, and loaded back into a sum. The
# handler logs each EPC as interp_block_irq's does. The words are at
# 0x80110000 on (0x80110800 through KSEG1, 0x80110D00 on for the negative
# sums shifted by more than 16) and at 0x1F800100.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s7, $ra
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 997

    lui   $s3, 0x8011            # data on a page of its own
    lui   $fp, 0xA011            # the same page through KSEG1
    addiu $a1, $s3, 0xC00        # 64 halfwords from -512 to 511, stored from kinds with precise halves
    ori   $t0, $zero, 0x1F3
    li    $t9, 64
    move  $a2, $a1
fill:
    andi  $t0, $t0, 0x3FF
    addiu $t2, $t0, -512
    sh    $t2, 0($a2)
    addiu $t0, $t0, 0x2B5
    addiu $t9, $t9, -1
    bne   $t9, $zero, fill
    addiu $a2, $a2, 2

    lui   $a3, 0x0006
    ori   $a3, $a3, 0x4000       # a translation scaled by 4096
    move  $v1, $zero
    li    $t9, 3000
self:
    lw    $t0, 0x800($s3)        # the word the pass before stored through KSEG1
    andi  $t8, $t9, 0x7C
    addu  $a2, $a1, $t8
    lh    $t5, 0($a2)
    lh    $t3, 2($a2)
    addu  $v1, $v1, $t0
    sll   $v0, $t5, 3
    subu  $v0, $v0, $t5          # x 7
    sll   $t2, $t3, 5
    subu  $t2, $t2, $t3          # x 31
    addu  $v0, $v0, $t2
    addu  $v0, $v0, $a3
    sra   $t6, $v0, 12           # 16-bit, a fraction where its low bits are not 0
    sra   $t7, $v0, 2            # wider than 16 bits
    sll   $t4, $v0, 10
    sra   $t4, $t4, 20           # by more than 16
    srl   $s2, $v0, 5            # SRL of a positive sum
    subu  $s4, $zero, $v0
    sra   $s4, $s4, 7            # of a negative one
    subu  $s1, $zero, $v0
    sra   $s1, $s1, 17           # of a negative one by more than 16: its 16.16 half floored, not cut
    andi  $s5, $t9, 7
    addiu $s5, $s5, 1
    srav  $s6, $v0, $s5          # by a register
    andi  $t1, $t9, 0x1F
    sll   $t1, $t1, 5
    addu  $a0, $s3, $t1          # 32 slots of 32 bytes
    sw    $t6, 0($a0)
    sw    $t7, 4($a0)
    sw    $t4, 8($a0)
    sw    $s2, 12($a0)
    sw    $s4, 16($a0)
    sw    $s6, 20($a0)
    sh    $t6, 24($a0)
    sb    $t4, 27($a0)
    sw    $t6, 0x800($fp)        # through KSEG1
    sw    $s4, 0x100($s0)        # to the scratchpad
    addu  $t6, $t6, $t5          # the fraction's scalar summed: no fraction of its own now
    sw    $t6, 28($a0)
    sw    $s1, 0xD00($a0)
    addiu $t9, $t9, -1
    bne   $t9, $zero, self
    nop
    sw    $v1, 0x900($s3)

    li    $t9, 1500
outer:
    andi  $t8, $t9, 0x3E
    addu  $a2, $a1, $t8
    lh    $t5, 0($a2)
    li    $t3, 3
    andi  $t1, $t9, 0xF
    sll   $t1, $t1, 4
    addu  $a0, $s3, $t1
    addiu $a0, $a0, 0x400        # 16 slots of 16 bytes
inner:
    sll   $v0, $t5, 4
    addu  $v0, $v0, $t3
    subu  $v0, $v0, $t9
    sra   $t6, $v0, 3
    sw    $t6, 0($a0)
    srlv  $t7, $v0, $t3          # by a register, the sum either sign
    sw    $t7, 0x100($a0)
    addiu $t3, $t3, -1
    bne   $t3, $zero, inner
    addiu $a0, $a0, 4
    addiu $t9, $t9, -1
    bne   $t9, $zero, outer
    nop

    li    $t9, 1200
links:
    andi  $t8, $t9, 0x3E
    addu  $a2, $a1, $t8
    lh    $t5, 0($a2)
    ori   $t4, $zero, 3
    sll   $v0, $t5, 7
    addu  $v0, $v0, $t9
    bne   $t4, $zero, 1f
    div   $zero, $v0, $t4        # slot
    break 7
1:  sra   $t6, $v0, 6
    srl   $t7, $v0, 9
    andi  $t1, $t9, 0xF
    sll   $t1, $t1, 3
    addu  $a0, $s3, $t1
    sw    $t6, 0xA00($a0)
    sw    $t7, 0xA04($a0)
    mflo  $t2
    addiu $t9, $t9, -1
    bne   $t9, $zero, links
    sw    $t2, 0xB00($s3)

    move  $ra, $s7

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler
