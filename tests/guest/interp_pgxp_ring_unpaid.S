# Timer 2 interrupts landing in a ring of two blocks with little beside
# its guards, as interp_pgxp_shift16_turns' ring: the first counts a half
# of precise halves up by one, turns it by an XORI of 0x8000 and asks
# whether the handler's count has reached the wait's end, the second
# shifts the half left by 16 (a scalar on every other lap). Of the steps
# the scalar rule's laps would leave out, too few against the guards they
# ask with the whole test on every lap and their keeps. Each turn of an
# outer loop waits for three interrupts; after each wait and in the
# handler the result is shifted right by 20, a fraction only a scalar
# keeps, and stored: the waits' at 0x80110080 on, the handler's in slot
# (entries & 127) at 0x80110200; the handler then logs each EPC as
# interp_block_irq's does.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 997

    lui   $s3, 0x8011            # data on a page of its own
    move  $s5, $s3
    lui   $t0, 0x1000
    srl   $t0, $t0, 16           # 0x1000 of precise halves
    li    $s4, 9                 # (odd: each wait leaves the other kind)
outer:
    lw    $s2, 0x100($s1)
    nop
    addiu $s2, $s2, 3
ring:
    addiu $t0, $t0, 1            # (no value met twice: no scalar left stands for another's)
    xori  $t0, $t0, 0x8000
    lw    $t5, 0x100($s1)
    nop
    sltu  $t5, $t5, $s2
    bne   $t5, $zero, shift
    nop
    b     out
    nop
shift:
    sll   $t1, $t0, 16
    b     ring
    nop
out:
    sra   $t3, $t1, 20           # the result as the ring left it, read by its scalar
    sw    $t3, 0x80($s5)
    addiu $s5, $s5, 4
    addiu $s4, $s4, -1
    bne   $s4, $zero, outer
    sw    $t1, 0($s3)

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    lui   $k1, 0x8000
    lw    $k1, 0x100($k1)
    nop
    andi  $k1, $k1, 127
    sll   $k1, $k1, 2
    lui   $k0, 0x8011
    addu  $k1, $k1, $k0
    sra   $s7, $t1, 20           # as a scalar, its fraction
    sw    $s7, 0x200($k1)
    epc_ring_handler name=log
