# Timer 2 interrupts landing in a self-loop whose kinds of four
# registers only later steps into them read in each pass, as in
# interp_pgxp_self_dead_kinds, but no live step writes the half's register
# between its dead steps and the compare that ends each pass (of the
# count's word read again past its store), and a second half's register,
# summed with the first into a fourth, is then written from the count and
# stored (a live step past its dead one, the last into it). For each row
# of a table of seeds (the half's start and end, the base, the two values
# stored) an outer loop steps the half, and for each value the loop runs
# the count from 0 to 10. Three registers land beside the half's word as
# the loop leaves them, and at 0x80110800 on, four words a row, as the
# row ends; the handler saves three at each interrupt as a system's
# handler saves those it finds.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 3001

    lui   $s3, 0x8011            # data on a page of its own
    la    $s5, table
    move  $s4, $zero
row:
    sll   $t9, $s4, 1
    addu  $t9, $t9, $s4
    sll   $t9, $t9, 3            # (rows of six words)
    addu  $t9, $t9, $s5
    lw    $t5, 0($t9)            # the half's start
    lw    $t6, 4($t9)            # and end
    lw    $t4, 8($t9)            # the base
    lw    $t0, 12($t9)
    lw    $t1, 16($t9)
    lw    $s6, 20($t9)           # the outer loop's passes
    li    $t9, 3
    bne   $s4, $t9, based
    nop
    lui   $t4, 0x8010            # the fourth row's base of both halves precise
    ori   $t4, $t4, 0xFAD8
based:
    li    $t9, 4
    bne   $s4, $t9, placed
    move  $a1, $s3               # the half at 0x80110100
    lui   $t4, 0x8010            # the fifth's too, its sum carrying as it meets the half's word
    ori   $t4, $t4, 0xFFB8
    addiu $a1, $s3, -0x100       # its half at 0x80110000
placed:
    addiu $a0, $a1, 4            # the count beside the half, of another base
outer:
    sh    $t5, 0x100($a1)
half:
    lhu   $v0, 0x100($a1)
    nop
    sll   $v0, $v0, 16
    sra   $v0, $v0, 16
    slt   $v0, $v0, $t6
    beq   $v0, $zero, halves_done
    nop
    sw    $zero, 0x100($a0)
    lw    $v0, 0x100($a0)
    nop
    slti  $v0, $v0, 10
    beq   $v0, $zero, count_done
    nop
loop:
    lhu   $v1, 0x100($a1)
    lhu   $a2, 0x100($a1)
    lw    $s2, 0x100($a0)
    sll   $v1, $v1, 16
    lw    $s1, 0x100($a0)
    sra   $v1, $v1, 16
    sll   $v0, $v1, 2
    addu  $v0, $v0, $v1
    addu  $t9, $v1, $a2
    addiu $t8, $s1, 1
    addiu $a2, $s1, 2            # (live: stored below)
    sll   $v0, $v0, 1
    sw    $t8, 0x100($a0)
    lw    $v1, 0x100($a0)        # (the count's word read again)
    sw    $a2, 0x108($a0)
    addu  $v0, $v0, $s2
    sll   $v0, $v0, 3
    addu  $v0, $t4, $v0
    slti  $v1, $v1, 10           # (into the half's register, no live step between)
    sw    $t0, 0($v0)
    bne   $v1, $zero, loop
    sw    $t1, 4($v0)
count_done:
    sw    $v0, 0x1F0($a1)        # the three as the loop leaves them
    sw    $v1, 0x1F4($a1)
    sw    $a2, 0x1F8($a1)
    lhu   $v0, 0x100($a1)        # the half stepped: a precise half in its word
    nop
    addiu $v0, $v0, 1
    sll   $v0, $v0, 16
    sra   $v0, $v0, 16
    sh    $v0, 0x100($a1)
    b     half
    nop
halves_done:
    addiu $s6, $s6, -1
    bne   $s6, $zero, outer
    nop

    sll   $t9, $s4, 4
    addu  $t9, $t9, $s3
    sw    $v0, 0x800($t9)
    sw    $v1, 0x804($t9)
    sw    $s2, 0x808($t9)
    sw    $s6, 0x80C($t9)
    addiu $s4, $s4, 1
    li    $t9, 5
    bne   $s4, $t9, row
    nop

    timer2_irq_stop

# The seeds: the half's start and end (signed), the base, the two values
# the loop stores, the outer loop's passes, a row each. The third row's base puts its stores on the
# half's word (the value it holds) and on the count's (past its next
# value) as the half is 2; the fourth's base (0x8010FAD8, of precise
# halves) gives sums that carry out of the low halves from the count's
# sixth pass on; the fifth's (0x8010FFB8, its half at 0x80110000) carries
# only on each run's last pass, whose first store meets the half's word:
# the pass stops there, and the loop leaves.
table:
    .word 0, 8, 0x80110400, 5, 6, 40
    .word -8, 0, 0x80110600, 0x12345, -1, 40
    .word 1, 4, 0x8011003C, 7, 2, 100
    .word 16, 17, 0, 0x7FFF, 0x10000, 600
    .word 0, 1, 0, 0x2A, 0, 40

    handler_vector               # copied to 0x80000080
# interp_block_irq's handler, which also saves the three registers (at
# 0x80001000, 0x80001400 and 0x80001800 on, by interrupt) as a system's
# handler saves the registers it finds.
    epc_ring_handler handler, $v0, $v1, $a2
