# Timer 2 interrupts landing in a ring of two blocks whose second turns a
# register by an XOR with a register holding 1 (the laps run steady in
# pairs). The first shifts the lap count up into a register and ORs 1 into
# it: the OR leaves the register as it finds it as a run begins, yet the
# shift gives it another value each lap, and the OR's kind turns where the
# shifted count crosses 0x10000, at a lap of its own by turn of an outer
# loop, three laps before the ring is left. The second counts down and
# stores the results. The registers as the ring left them are stored at
# 0x80110080 on, by turn; the handler logs each EPC as interp_block_irq's
# does and saves the OR's register.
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
    li    $s6, 1
    li    $s2, 0x1FC             # the count the ring leaves at, three laps past the turn
    addiu $v1, $s4, 0x300        # laps, odd or even
ring:
    lw    $t5, 0x100($s1)        # the handler's count
    sll   $s6, $v1, 7            # over 0xFFFF down to the count 0x200, under it on
    ori   $s6, $s6, 1            # leaves its register as it finds it as a run begins
    addiu $v1, $v1, -1
    bne   $v1, $s2, turn
    nop
    b     out
    nop
turn:
    xor   $a1, $a1, $t9
    sw    $s6, 0x28($s3)
    sw    $a1, 0x14($s3)
    b     ring
    nop
out:
    sw    $a1, 0x80($s5)
    sw    $v1, 0x84($s5)
    sw    $s6, 0x8C($s5)
    sw    $t5, 0x90($s5)
    addiu $s5, $s5, 20
    addiu $s4, $s4, -1
    bne   $s4, $zero, outer
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler handler, $s6
