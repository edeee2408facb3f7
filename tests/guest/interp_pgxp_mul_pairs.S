# Timer 2 interrupts landing in two legs of pairs of multiply-by-constant
# chains a compiler interleaved (each a shift of a source, then shifts of
# the result and sums of it and another register), from two int16 casts
# interleaved too (and one register's shifts by 16 twice and back twice,
# which are none): in turn, in the other
# order and unevenly, one whose chains end where a step of one reads the
# other's register, where a store and a load break them, with sources of
# a half load's, a word's, a count's, a pointer's, a fraction's and a
# product's kinds, from sources of no kind, and sums past 32 bits whose
# step the hook takes, for each of a table of values. The results land at
# 0x80110900 on, every pass's summed in fp, and the sums shifted by 16 (so
# that their halves show) in a slot for each value from 0x80110940 and
# 0x801109C0 on; the handler saves the chains' registers at each
# interrupt as a system's handler saves those it finds. Pairs whose
# sources' multiples pass 31 bits, and casts of halves alone, land in a
# slot a value and pass (of the last 128) from 0x80114000 on, and
# casts of a half stored from r0 in a slot of each of the last 2048 passes
# from 0x8011C000 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 7919

    lui   $s3, 0x8011            # data on a page of its own
    ori   $s6, $s3, 0x2A20       # a pointer
    move  $fp, $zero
    lui   $s7, 0x7FFF
    li    $s2, 2000
outer:
    la    $s5, vals
    li    $s4, 14
    andi  $t6, $s2, 0x3FF        # a count
    mult  $t6, $s2
    mflo  $t2                    # a product
inner:
    lhu   $t5, 0($s5)
    lhu   $t1, 2($s5)
    lw    $t4, 0($s5)
    lw    $t7, 56($s5)
    addu  $t5, $t5, $t6          # both halves, a scalar where 16-bit
    addu  $t1, $t1, $t6
    sll   $t5, $t5, 16           # two int16 casts, interleaved
    sll   $t1, $t1, 16
    sra   $t5, $t5, 16
    sra   $t1, $t1, 16
    sll   $a0, $t5, 2
    sll   $v1, $t1, 2
    addu  $a0, $a0, $t5
    addu  $v1, $v1, $t1
    sll   $a0, $a0, 1
    sll   $v1, $v1, 1
    addu  $a0, $a0, $t6
    addu  $v1, $t6, $v1
    sll   $a0, $a0, 3
    sll   $v1, $v1, 3
    addu  $a0, $a0, $s6
    addu  $v1, $v1, $s6
    sw    $a0, 0x900($s3)
    sw    $v1, 0x904($s3)
    addu  $fp, $fp, $a0          # every pass's results summed
    xor   $fp, $fp, $v1
    sll   $t0, $a0, 16           # the sums' halves, where the shift
    sll   $v0, $v1, 16           # loses their scalars, a slot a value
    sll   $gp, $s4, 3
    addu  $gp, $gp, $s3
    sw    $t0, 0x940($gp)
    sw    $v0, 0x944($gp)
    sll   $a3, $t1, 3
    sll   $a2, $t5, 1
    addu  $a2, $t5, $a2
    sll   $a3, $a3, 1
    addu  $a2, $a2, $t6
    addu  $a3, $a3, $t5
    sll   $a2, $a2, 4
    addu  $a3, $a3, $a2          # the other chain's register
    sll   $a3, $a3, 1
    addu  $a2, $a2, $t6
    sw    $a2, 0x908($s3)
    sw    $a3, 0x90C($s3)
    addu  $fp, $fp, $a2
    xor   $fp, $fp, $a3
    b     more
    addiu $s4, $s4, -1
more:
    sra   $t3, $t4, 2            # a fraction where t4's scalar has low bits
    sll   $t8, $t5, 2
    sll   $t9, $t4, 1
    addu  $t8, $t8, $t3
    addu  $t9, $t2, $t9
    sll   $t8, $t8, 3
    addu  $t9, $t9, $t4
    sw    $t8, 0x910($s3)
    lw    $t8, 0x904($s3)
    sll   $t9, $t9, 3
    addu  $t9, $t9, $t8
    sw    $t9, 0x918($s3)
    sll   $t8, $t5, 4
    sll   $t9, $t1, 2
    addu  $t8, $t8, $s7          # past 32 bits where t5 passes 4095
    addu  $t9, $t9, $t6
    sll   $t8, $t8, 1
    sll   $t9, $t9, 2
    addu  $t9, $t9, $t7
    addu  $a1, $t4, $t6
    sll   $a1, $a1, 16           # one register's: a shift by 32, then back
    sll   $a1, $a1, 16
    sra   $a1, $a1, 16
    sra   $a1, $a1, 16
    addu  $fp, $fp, $a1
    sw    $t8, 0x914($s3)
    sw    $t9, 0x91C($s3)
    addu  $fp, $fp, $t8
    xor   $fp, $fp, $t9
    addu  $t0, $t7, $t7          # sources of no kind where the low
    addu  $v0, $t7, $t7          # halves carry
    sll   $a0, $t0, 2
    sll   $v1, $t0, 3
    addu  $a0, $a0, $t0
    addu  $v1, $v1, $v0
    sll   $a0, $a0, 2
    sll   $v1, $v1, 1
    addu  $a0, $a0, $t4
    addu  $v1, $v1, $t6
    sw    $a0, 0x928($s3)
    sw    $v1, 0x92C($s3)
    sll   $t0, $a0, 16
    sll   $v0, $v1, 16
    sll   $gp, $s4, 3
    addu  $gp, $gp, $s3
    sw    $t0, 0x9C0($gp)
    sw    $v0, 0x9C4($gp)
    addu  $fp, $fp, $a0
    xor   $fp, $fp, $v1
    b     wide
    nop
wide:
    sll   $t0, $t5, 14           # scalars past 16 bits, whose multiples'
    sll   $v0, $t1, 13           # sums pass 31 bits from small values on
    andi  $ra, $s2, 0x7F         # a slot a value and pass from 0x80114000
    sll   $ra, $ra, 8
    addu  $ra, $ra, $gp
    sll   $a0, $t0, 2
    sll   $v1, $v0, 2
    addu  $a0, $a0, $t0
    addu  $v1, $v1, $v0
    sll   $a0, $a0, 1
    sll   $v1, $v1, 1
    addu  $a0, $a0, $t6
    addu  $v1, $v1, $t6
    sll   $a0, $a0, 3
    sll   $v1, $v1, 3
    addu  $a0, $a0, $s6
    addu  $v1, $v1, $s6
    sra   $t0, $a0, 16           # a scalar's fraction shows
    sra   $v0, $v1, 16
    sw    $t0, 0x4000($ra)
    sw    $v0, 0x4004($ra)
    addu  $fp, $fp, $a0
    b     halves
    xor   $fp, $fp, $v1
halves:
    addu  $t0, $t7, $t7          # no kind where the low halves carry
    sll   $v0, $t0, 16           # then the lower half alone, 0
    sra   $a1, $t0, 16           # and the upper alone, 16-bit
    sll   $v0, $v0, 16           # their int16 casts, interleaved
    sll   $a1, $a1, 16
    sra   $v0, $v0, 16
    sra   $a1, $a1, 16
    sw    $v0, 0x4080($ra)
    sw    $a1, 0x4084($ra)
    addu  $fp, $fp, $a1
    b     zero_halves            # a block of their own
    nop
zero_halves:
    sh    $zero, 0x838($s3)      # int16 casts of a half stored from r0:
    lhu   $t0, 0x838($s3)        # one half's kind, no scalar
    lhu   $v0, 0x838($s3)
    sll   $t0, $t0, 16
    sll   $v0, $v0, 16
    sra   $t0, $t0, 16
    sra   $v0, $v0, 16
    sll   $a0, $t0, 2
    sll   $v1, $v0, 3
    addu  $a0, $a0, $t0
    addu  $v1, $v1, $v0
    sll   $a0, $a0, 1            # a scalar where that sum is 16-bit
    sll   $v1, $v1, 2
    addu  $a0, $a0, $t4
    addu  $v1, $v1, $t0
    sll   $a0, $a0, 3
    sll   $v1, $v1, 1
    addu  $a0, $a0, $s6          # carries where 8 * t4's low half is large
    addu  $v1, $v1, $t6
    sw    $a0, 0x930($s3)
    sw    $v1, 0x934($s3)
    sll   $t0, $a0, 16
    sll   $v0, $v1, 16
    lw    $gp, 0x830($s3)        # a slot each of the last 2048 passes
    nop
    addiu $gp, $gp, 1
    sw    $gp, 0x830($s3)
    andi  $gp, $gp, 0x7FF
    sll   $gp, $gp, 3
    addu  $gp, $gp, $s3
    ori   $gp, $gp, 0x8000       # from 0x8011C000
    sw    $t0, 0x4000($gp)
    sw    $v0, 0x4004($gp)
    addu  $fp, $fp, $a0
    xor   $fp, $fp, $v1
    bne   $s4, $zero, inner
    addiu $s5, $s5, 4
    addiu $s2, $s2, -1
    bne   $s2, $zero, outer
    nop

    sw    $a0, 0x800($s3)
    sw    $v1, 0x804($s3)
    sw    $a2, 0x808($s3)
    sw    $a3, 0x80C($s3)
    sw    $t8, 0x810($s3)
    sw    $t9, 0x814($s3)
    sw    $fp, 0x818($s3)
    timer2_irq_stop

vals:
    .word 0, 1, 3, 59, 240, 3855, 4095, 4096, 30000, 65535, -5, -40000, 0x12345678, 0x7FFF
    .word 0, 7, 0x7FFFFF00, -1, 0x80000000, 12, 0x7FFFFFFF, 0x10000, -3000, 0x7FFF0000, 5, 0x8000, 100, 0x7FFFF000

    handler_vector               # copied to 0x80000080
# interp_block_irq's handler, which also saves the chains' registers (at
# 0x80001000 on, by interrupt) as a system's handler saves the registers
# it finds.
    epc_ring_handler handler, $a0, $v1, $a2, $a3, $t8, $t9, $t3, $fp
