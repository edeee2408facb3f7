# Loops on themselves that store nothing and end after a few passes, called
# in turn from an outer loop that stores around them and goes round 16000
# times under timer 2 interrupts, as a generated C program's short inner
# `for`s are: a `slti`/`bnez` count of three passes whose head the block
# before branches to, a countdown of five the block before falls into, and
# every sixteenth round one of 300 that goes on past its first passes
# (observed, and found busy, from there). None is a wait. The handler counts
# and logs each EPC as interp_block_irq's does. Results at 0x80110000 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    timer2_irq_start 20000

    move  $s7, $ra
    lui   $s3, 0x8011            # data on a page of its own
    move  $t3, $zero
    move  $t9, $zero
    li    $s4, 16000
outer:
    andi  $t1, $s4, 1
    beq   $t1, $zero, 1f
    addiu $t3, $t3, 5            # slot
    sw    $t3, 0x10($s3)         # odd rounds
1:  jal   count3
    nop
    addu  $t9, $t9, $v0
    sw    $t9, 0x14($s3)
    jal   count5
    nop
    xor   $t9, $t9, $t3
    andi  $t0, $s4, 15
    bne   $t0, $zero, 2f
    nop
    jal   count300
    nop
    addu  $t9, $t9, $t1
2:  addiu $s4, $s4, -1
    bne   $s4, $zero, outer
    sw    $t9, 0x18($s3)         # slot
    sw    $t3, 12($s3)
    sw    $v0, 16($s3)
    sw    $t9, 20($s3)
    move  $ra, $s7
    timer2_irq_stop

# v0 from -4 by 8 while below 13: three passes back.
count3:
    b     1f
    li    $v0, -4                # slot
1:  slti  $v1, $v0, 13
    bnez  $v1, 1b
    addiu $v0, $v0, 8            # slot
    jr    $ra
    nop

# t1 counted down from 5 (left at -1).
count5:
    li    $t1, 5
1:  bnez  $t1, 1b
    addiu $t1, $t1, -1           # slot
    jr    $ra
    nop

# t1 counted down from 300 (left at -1).
count300:
    li    $t1, 300
1:  bnez  $t1, 1b
    addiu $t1, $t1, -1           # slot
    jr    $ra
    nop

    handler_vector               # copied to 0x80000080

    epc_ring_handler
