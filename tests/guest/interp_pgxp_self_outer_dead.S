# interp_pgxp_self_dead_kinds' loop on itself (a half sign-extended, scaled
# and summed with a count kept in a word, the sum a store's base: kinds only
# later steps into them read) entered again and again from an outer loop of
# two blocks, so that the loop runs as a leg of a run of legs, under timer 2
# interrupts whose handler turns the half's word between precise halves and
# a word of no shadow. The stores' base, of precise halves, makes the sums
# carry out of their low halves part-way through each entry, so the sum's
# kind as the loop leaves differs from its first passes'. Each time round,
# the outer loop stores the sum and the compare the loop left (their kinds
# the loop's end makes again) and gives them kinds of their own again
# before the next entry.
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

    lui   $s3, 0x8011            # the words, on a page of their own
    addiu $a1, $s3, 0x100        # the half's word
    addiu $a0, $s3, 0x104        # the count's
    lui   $t4, 0x8010            # the stores' base, of precise halves: sums
    ori   $t4, $t4, 0xFAD8       # that carry out of the low halves from the sixth pass on
    la    $t2, values
    lw    $t5, 0($t2)
    sh    $t5, 0($a1)
    sw    $t5, 0x7C($s3)         # (the handler's copy, of no shadow)
    li    $t0, 5
    li    $t1, 6
    li    $s6, 2000

    timer2_irq_start 40000

outer:
    sw    $zero, 0($a0)          # the count from 0
    li    $v0, 27                # kinds of their own before each entry
    lw    $v1, 0x7C($s3)
loop:
    lhu   $v1, 0($a1)
    lw    $s2, 0($a0)
    sll   $v1, $v1, 16
    lw    $s1, 0($a0)
    sra   $v1, $v1, 16
    sll   $v0, $v1, 2
    addu  $v0, $v0, $v1
    addiu $v1, $s1, 1
    sll   $v0, $v0, 1
    sw    $v1, 0($a0)
    lw    $v1, 0($a0)
    addu  $v0, $v0, $s2
    sll   $v0, $v0, 3
    addu  $v0, $t4, $v0
    slti  $v1, $v1, 10
    sw    $t0, 0($v0)
    bne   $v1, $zero, loop
    sw    $t1, 4($v0)            # delay slot
    sw    $v0, 0x40($s3)         # the two as the loop leaves them
    sw    $v1, 0x44($s3)
    addu  $t8, $t8, $v0          # and summed
    xor   $t9, $t9, $v1
    addiu $s6, $s6, -1
    bne   $s6, $zero, outer
    nop
    sw    $t8, 0x48($s3)
    sw    $t9, 0x4C($s3)
    move  $ra, $s4

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8011            # each time it turns: the flag
    lw    $k0, 0x88($k1)
    nop
    xori  $k0, $k0, 1
    bne   $k0, $zero, hprecise
    sw    $k0, 0x88($k1)         # delay slot
    lw    $k0, 0x7C($k1)         # the half's word of no shadow (a load's word's)
    b     logs
    sw    $k0, 0x100($k1)        # delay slot
hprecise:
    li    $k0, 0x0010            # a constant: precise halves
    sw    $k0, 0x100($k1)
    epc_ring_handler logs

    .balign 4
values:                          # the half
    .word 16
