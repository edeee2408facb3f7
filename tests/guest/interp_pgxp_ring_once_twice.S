# Timer 2 interrupts landing in a ring of two blocks whose second turns a
# register by an XOR with a register holding 1 (the laps run steady in
# pairs). The first ORs 1 into a register no other step writes (one word
# at both places of a pair: where it finds the register odd it leaves it
# so, and its guard's answer, on every pass) and masks the low half of a
# copy of a count into another register, which the copy writes as well;
# the second adds 0x100 to the count and stores it and both results. The
# mask's kind turns where the count meets 0x10000, which each turn of an
# outer loop reaches at another lap, and the ORI's register starts even,
# over 0xFFFF or under it, by turn. The registers as the ring left them
# are stored at 0x80110080 on; the handler logs each EPC as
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

    timer2_irq_start 1013

    lui   $s3, 0x8011            # data on a page of its own
    move  $s5, $s3
    li    $s4, 24
    li    $t9, 1
outer:
    srl   $a1, $s4, 1
    andi  $a1, $a1, 1            # the turned register: 0 or 1
    sll   $t7, $s4, 8
    li    $t2, 0xC000
    addu  $t7, $t7, $t2          # the count: meets 0x10000 at a lap of its own by turn
    sw    $t7, 0x20($s3)
    lw    $t7, 0x20($s3)         # of no precise half
    andi  $t2, $s4, 3
    sll   $t2, $t2, 15
    sw    $t2, 0x30($s3)
    lw    $s6, 0x30($s3)         # of no precise half: even, over 0xFFFF or not
    li    $s2, 0x100             # the count the ring leaves at
    addiu $v1, $s4, 0x300        # laps, odd or even
    addu  $v1, $v1, $s2
ring:
    lw    $t5, 0x100($s1)        # the handler's count
    move  $t0, $t7
    andi  $t0, $t0, 0xFFFF       # its kind turns where the count's low half is 0
    ori   $s6, $s6, 1            # leaves its register as it finds it, past the first lap
    addiu $v1, $v1, -1
    bne   $v1, $s2, turn
    nop
    b     out
    nop
turn:
    xor   $a1, $a1, $t9
    addiu $t7, $t7, 0x100
    sw    $t7, 0x20($s3)
    sw    $t0, 0x24($s3)
    sw    $s6, 0x28($s3)
    sw    $a1, 0x14($s3)
    b     ring
    nop
out:
    sw    $a1, 0x80($s5)
    sw    $v1, 0x84($s5)
    sw    $t0, 0x88($s5)
    sw    $s6, 0x8C($s5)
    sw    $t5, 0x90($s5)
    addiu $s5, $s5, 20
    addiu $s4, $s4, -1
    bne   $s4, $zero, outer
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    epc_ring_handler name=log
