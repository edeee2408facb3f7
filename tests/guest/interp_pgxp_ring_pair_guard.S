# Timer 2 interrupts landing in a ring of two blocks whose second turns a
# register by an XOR with a register holding 1 (its kind turns with its
# value: no lap leaves the kinds as it found them, each pair of laps
# does), XORs the count with it and masks the low 11 bits of that. Where
# the turned register is 0 the XOR keeps the count's precise halves and
# the mask's kind is the same whatever the value; where it is 1 the XOR's
# low half is not precise and the mask's is only where its result is 0:
# a guard one lap of the pair asks and the other does not, of a form
# that differs by lap (the XORs' guards take the whole test in either).
# Each turn of an outer loop leaves the ring after the lap where the mask
# gives 0 (the count 0x801 there); the laps before it (0x300 and a few,
# odd or even) and the turned register's start vary by turn, as the
# interrupts move where the pairs begin. The registers as the ring left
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
outer:
    srl   $a1, $s4, 1
    andi  $a1, $a1, 1            # the turned register: 0 or 1
    li    $s2, 0x7FB             # the count the ring leaves at
    addiu $t1, $s4, 0x300        # laps
    sll   $t2, $t1, 1
    addu  $t2, $t2, $t1
    sll   $t2, $t2, 1            # 6 a lap
    addu  $v1, $s2, $t2
ring:
    lw    $t5, 0x100($s1)        # the handler's count
    addiu $v1, $v1, -6
    bne   $v1, $s2, turn
    andi  $v1, $v1, 0xFFFF       # (slot)
    b     out
    nop
turn:
    xor   $a1, $a1, $t9
    xor   $t6, $v1, $a1          # the count's halves where a1 is 0; of no precise low half where it is 1
    andi  $t7, $t6, 0x7FF        # a kind the value decides in one lap of a pair alone
    sw    $a1, 0x14($s3)
    b     ring
    nop
out:
    sw    $a1, 0x80($s5)
    sw    $v1, 0x84($s5)
    sw    $t6, 0x88($s5)
    sw    $t7, 0x8C($s5)
    sw    $t5, 0x90($s5)
    addiu $s5, $s5, 20
    addiu $s4, $s4, -1
    bne   $s4, $zero, outer
    nop

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

handler:
    epc_ring_handler name=log
