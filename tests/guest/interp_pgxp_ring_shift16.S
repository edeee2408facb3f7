# Timer 2 interrupts landing in a ring of two blocks that counts a half up
# by an ADDIU (a scalar of its own, no 16-bit bound) and shifts it left by
# 16 in the second block's slot: the result's kind has a scalar (its
# value) while the half's sign is clear and none past 0x8000, where the
# half shifted leaves 32 bits; the count keeps its kind throughout. Beside
# them loads of words no store made and sums of them (of the empty kind,
# which the scalar rule's laps leave out), so that its laps pay for the
# shift's guard. Each turn of an outer loop counts from 0x7E00 on and
# leaves the ring a few laps past the turn, at a lap's end; after each and
# in the handler the result is shifted right by 20, a fraction only a
# scalar keeps, and stored: the rings' at 0x80110080 on, the handler's in
# slot (entries & 127) at 0x80110200; the handler then logs each EPC as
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

    timer2_irq_start 1009

    lui   $s3, 0x8011            # data on a page of its own
    move  $s5, $s3
    li    $s4, 9
outer:
    lui   $t0, 0x7E00
    srl   $t0, $t0, 16           # 0x7E00 of precise halves
    addu  $t0, $t0, $s4          # (no value met twice: no scalar left stands for another's)
    addiu $s2, $t0, 0x203        # the ring's end: a few laps past the turn
ring:
    addiu $t0, $t0, 1
    lw    $t5, 0x100($s1)        # the handler's count, which the ring leaves aside
    bne   $t0, $s2, shift
    nop
    b     out
    nop
shift:
    lw    $a0, 0x40($s3)         # words no store made: of the empty kind
    lw    $a1, 0x44($s3)
    lw    $a2, 0x48($s3)
    addu  $a3, $a0, $a1
    addu  $t6, $a2, $a3
    subu  $t7, $t6, $a0
    lw    $v0, 0x4C($s3)
    lw    $v1, 0x50($s3)
    lw    $t8, 0x54($s3)
    lw    $t9, 0x58($s3)
    b     ring
    sll   $t1, $t0, 16           # slot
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
