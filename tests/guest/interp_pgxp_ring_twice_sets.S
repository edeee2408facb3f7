# Timer 2 interrupts landing in a ring of two blocks whose second turns a
# register by an XOR with a register holding 1 (its kind turns with its
# value: the laps run steady in pairs). The first masks that register into
# one a load of a word no step stores writes as well (the mask reads
# values that come back every pair of laps, its result not), and ORs into
# another register a bit shifted up by one each lap: those values never
# come back till every bit is in, the OR's kind turning where its result
# passes 0xFFFF. Each turn of an outer loop starts the bit at one of its
# own, so the OR gets there at another lap. The registers as the ring left
# them are stored at 0x80110080 on; the handler logs each EPC as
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
    sw    $s4, 0x24($s3)
outer:
    srl   $a1, $s4, 1
    andi  $a1, $a1, 1            # the turned register: 0 or 1
    andi  $t2, $s4, 7
    sll   $t2, $t2, 1
    li    $t3, 1
    sllv  $t4, $t3, $t2          # a bit of its own by turn
    sw    $zero, 0x20($s3)
    lw    $t2, 0x20($s3)         # 0, of no precise half
    li    $s2, 0x100             # the count the ring leaves at
    addiu $v1, $s4, 0x300        # laps, odd or even
    addu  $v1, $v1, $s2
ring:
    lw    $t5, 0x100($s1)        # the handler's count
    lw    $t3, 0x24($s3)
    sll   $t4, $t4, 1
    or    $t2, $t2, $t4          # never back till every bit is in
    andi  $t3, $a1, 0xFFFF       # back every pair of laps
    addiu $v1, $v1, -1
    bne   $v1, $s2, turn
    nop
    b     out
    nop
turn:
    xor   $a1, $a1, $t9
    sw    $t2, 0x28($s3)
    sw    $t3, 0x2C($s3)
    sw    $a1, 0x14($s3)
    b     ring
    nop
out:
    sw    $a1, 0x80($s5)
    sw    $v1, 0x84($s5)
    sw    $t2, 0x88($s5)
    sw    $t3, 0x8C($s5)
    sw    $t5, 0x90($s5)
    addiu $s5, $s5, 20
    addiu $s4, $s4, -1
    bne   $s4, $zero, outer
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    epc_ring_handler name=log
