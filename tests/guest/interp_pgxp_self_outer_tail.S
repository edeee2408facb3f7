# The loops of interp_pgxp_self_outer, the outer one with a tail every
# fourth time round that loads a word into a register of its own before
# going back: the outer loop's first block is entered with the load's credit
# in one register or the other in turn, so it keeps two recordings, and
# its run of legs is asked from each. The tail's words summed in $t6.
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
    lw    $t0, 0($t2)
    lw    $t1, 4($t2)
    lw    $t3, 8($t2)
    sw    $t0, 0x00($s5)
    sw    $t1, 0x04($s5)
    sw    $t3, 0x08($s5)         # the halfword
    sw    $t1, 0x0C($s5)         # the tail's word
    sw    $t3, 0x7C($s5)         # (the handler's copy, of no shadow)
    li    $s2, 3000

    timer2_irq_start 40000

outer:
    lw    $a2, 0($s5)
    lw    $a3, 4($s5)
    lhu   $v0, 8($s5)
    li    $v0, 27
    addiu $v0, $v0, -1
self:
    andi  $v0, $v0, 0xFFFF
    bne   $v0, $zero, self
    addiu $v0, $v0, -1           # delay slot
    addu  $t8, $t8, $a2          # the words loaded and the count left, summed
    xor   $t9, $t9, $v0
    addiu $s2, $s2, -1
    andi  $t5, $s2, 3
    bne   $t5, $zero, outer
    addu  $t7, $t7, $a3          # delay slot
    lw    $t4, 0x0C($s5)         # the tail: a load of its own
    nop
    addu  $t6, $t6, $t4
    bne   $s2, $zero, outer
    nop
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
    lw    $k0, 0x7C($k1)         # the halfword of no shadow (a load's word's)
    b     logs
    sw    $k0, 8($k1)            # delay slot
hprecise:
    li    $k0, 0x00C3            # a constant: precise halves
    sw    $k0, 8($k1)
    epc_ring_handler logs

    .balign 4
values:                          # the two words, the halfword's word
    .word 0x00012345, 0x5A5A00C3, 0x00C3
