# Self-loops that wait at a fixed point for timer 2 interrupts, their steps
# reading registers they write: an OR of a register onto itself and an AND
# by a mask (the AND's first pass clears bits, each pass after it ends as it
# began), the exit register ANDed with all ones in the delay slot, and two
# loads of halfwords, one of which the handler writes at each interrupt (the
# first pass after it moves, the rest end as they began). A handler's
# registers are put back where it returns to EPC, so a wait ends where the
# handler, at the interrupt count at 0x80000108, returns to the address at
# 0x8000010C instead. It counts its entries at 0x80000100 and logs each EPC
# in a ring at 0x80000200.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    sw    $zero, 0x108($s1)
    install_vector

    lui   $s3, 0x8011            # data on a page of its own, away from the code
    li    $t0, 0x1234
    sh    $t0, 2($s3)
    sh    $zero, 10($s3)

    timer2_irq_start 0x2345

    # Each wait ends after eight more interrupts, at the label given.
    .macro wait_until label
    lw    $t9, 0x100($s1)
    nop
    addiu $t9, $t9, 8
    la    $t8, \label
    sw    $t8, 0x10C($s1)
    sw    $t9, 0x108($s1)
    .endm

    wait_until 1f
    li    $t0, 0x5A5A
    li    $t1, 0x1234F00F
    li    $t2, 0x0FF0FF00
or_and:
    or    $t0, $t0, $t0
    and   $t1, $t1, $t2
    bne   $t0, $zero, or_and
    xor   $t3, $t0, $t1          # delay slot

1:  wait_until 1f
    li    $s6, 7
    li    $t2, -1
exit_and:
    bnez  $s6, exit_and
    and   $s6, $s6, $t2          # delay slot

1:  wait_until 1f
loads:
    lhu   $t7, 10($s3)
    lhu   $t6, 2($s3)
    bne   $t6, $zero, loads
    addu  $t5, $t7, $t6          # delay slot

1:  timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)
    nop
    addiu $k0, $k0, 1
    sw    $k0, 0x100($k1)
    lui   $k1, 0x8011
    sh    $k0, 10($k1)           # the halfword the last wait loads
    lui   $k1, 0x8000
    andi  $k0, $k0, 0xFF
    sll   $k0, $k0, 2
    addu  $k0, $k0, $k1
    mfc0  $k1, $14
    nop
    sw    $k1, 0x200($k0)
    lui   $k1, 0x1F80
    addiu $k0, $zero, -65        # acknowledge timer 2 only
    sw    $k0, 0x1070($k1)
    lui   $k1, 0x8000
    lw    $k0, 0x100($k1)
    lw    $k1, 0x108($k1)
    nop
    bne   $k0, $k1, 2f
    lui   $k1, 0x8000
    lw    $k0, 0x10C($k1)        # the wait is over
    nop
    jr    $k0
    rfe
2:  mfc0  $k0, $14
    nop
    jr    $k0
    rfe
