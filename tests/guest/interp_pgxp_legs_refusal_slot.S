# Timer 2 interrupts landing in three loops of legs as
# interp_pgxp_legs_half_turn's (a loop on itself of five passes that turns
# a half kept in a halfword by an XORI of 0x8000, then a leg counting the
# outer passes down), which the scalar rule refuses, each turning a half of
# its own, called in turn again and again, each call one short run of its
# legs. The loops sit where the first two's blocks share their slots of the
# refusals kept by run of legs and by leg, and the third's share those
# slots' set of verdicts alone: runs of three loops meeting in a set evict
# one another's verdicts, so each run asks the refusals. Each round's
# registers land at 0x80110800 on, four words a round; the halves are at
# 0x80110060, 0x80110068 and 0x80110070.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector
    move  $s5, $ra
    lui   $s3, 0x8011            # the loops' words, on a page of their own
    addiu $t8, $s3, 0x800        # each round's registers
    li    $s6, 40                # the rounds
    timer2_irq_start 6007

round:
    li    $t9, 24
    jal   loop_a
    li    $v1, 5
    sw    $v0, 0($t8)
    li    $t9, 24
    jal   loop_b
    li    $v1, 5
    sw    $v0, 4($t8)
    li    $t9, 24
    jal   loop_c
    li    $v1, 5
    sw    $v0, 8($t8)
    sw    $t9, 12($t8)
    addiu $s6, $s6, -1
    bnez  $s6, round
    addiu $t8, $t8, 16

    move  $ra, $s5
    timer2_irq_stop

    handler_vector               # copied to 0x80000080
    epc_ring_handler

# One loop of legs turning the half at off($s3); back to ra when t9 runs out.
    .macro turn_legs name, off
\name:
    lhu   $v0, \off($s3)
    addiu $v1, $v1, -1
    xori  $v0, $v0, 0x8000
    sh    $v0, \off($s3)
    bnez  $v1, \name
    nop
    addiu $t9, $t9, -1           # the second leg
    bnez  $t9, \name
    li    $v1, 5
    jr    $ra
    nop
    .endm

# (Where the refusal tables' slots and the verdicts' sets fall: by the
# blocks' addresses, 0x80010000 on.)
    .org 0x400
    turn_legs loop_a, 0x60
    .org 0x880
    turn_legs loop_b, 0x68
    .org 0xF40
    turn_legs loop_c, 0x70
