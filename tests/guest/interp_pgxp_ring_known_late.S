# A ring of two legs whose lap is longer than a block, its first leg's
# bitwise steps of kinds the known bits of their sources decide (a count
# XORed with a constant no step writes, its sign taken by a mask a LUI
# made before the ring, XORed with the constant again), its second leg's
# steps past the lap's 32nd a count that crosses 16 bits part-way through
# the ring (0xF000 on by 7 a lap) and its XOR with the constant: guards
# the values hold as the ring begins and fail later. Timer 2 interrupts
# land among the laps; the handler logs each EPC as interp_block_irq's
# does. The words are at 0x80110000 on.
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
    lui   $a3, 0x8000            # the sign's mask
    li    $a0, 2                 # the constant
    li    $t0, 0xF000            # the count that crosses 16 bits
    li    $t7, 0x100             # and one that stays within them
    li    $s2, 1600
leg1:
    addiu $t7, $t7, 1
    xor   $a1, $t7, $a0          # moves with its count
    and   $v0, $a1, $a3          # the sign alone
    xor   $v0, $v0, $a0          # the constant's bits decide its kind
    sw    $v0, 4($s3)
    or    $t1, $v0, $a3
    sw    $t1, 8($s3)
    and   $t2, $t1, $zero
    xori  $t3, $t2, 0x1234
    srl   $t4, $t7, 3
    srl   $t5, $t7, 5
    addu  $t6, $t4, $t5
    or    $t6, $t6, $t3
    xor   $t6, $t6, $a0
    and   $t8, $t6, $a3
    srl   $t9, $t6, 2
    sw    $t6, 12($s3)
    addiu $t0, $t0, 7            # crosses 0x10000 part-way: a guard
    xor   $a2, $t0, $a0          # and its XOR with the constant
    addiu $s2, $s2, -1
    bltz  $t8, leg2b             # never: its sign is clear
    nop
leg2:
    sw    $a0, 16($s3)
leg2b:
    move  $t4, $a0
    sw    $a3, 20($s3)
    move  $t5, $a3
    sw    $zero, 24($s3)
    move  $t6, $a0
    sw    $a0, 28($s3)
    move  $t4, $a3
    sw    $a3, 32($s3)
    move  $t5, $a0
    sw    $zero, 36($s3)
    move  $t6, $a3
    sw    $a0, 40($s3)
    move  $t4, $a0
    sw    $a2, 44($s3)
    bne   $s2, $zero, leg1
    sw    $t9, 48($s3)           # delay slot store

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler
