# Loops that load words of every shadow a load may meet, timer 2 interrupts
# landing among the passes. The words, from 0x80110000: W0 stored from a
# register of no shadow; W1 from one of precise halves; W2 a projected
# vertex (SWC2 of SXY at a half pixel) and W3 one projected far off the
# screen, its halves then stored from a register holding 0; each then
# written back byte by byte at bytes 0 and 2, which leaves flags and depth
# clear over the halves the vertex gave; W4 never stored; W5 a halfword of
# precise halves stored into an empty word; W6 to W9 of no shadow. Each
# pass loads all ten (more than a steady pass keeps), stores W0 to W5 at
# words of their own from 0x80110100 on and the sums of pairs from
# 0x80110140 on, and counts down; first as a self-loop, then as a ring of
# two legs (the branch between them never taken) storing from 0x80110180
# on. The handler logs each EPC as interp_block_irq's does.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s4, 0x8011            # the words, on a page of their own
    la    $s5, plain
    lw    $t5, 0($s5)            # a value of no shadow
    lw    $t6, 4($s5)
    nop
    sw    $t5, 0($s4)            # W0
    lui   $a3, 0x1234            # precise halves (PGXP CPU mode)
    ori   $a3, $a3, 0x5678
    sw    $a3, 4($s4)            # W1

    gte_identity_setup
    li    $t0, 0xFFAFFF9B        # V0 = (-101, -81, 0) -> (109.5, 79.5)
    mtc2  $t0, $0
    mtc2  $zero, $1
    li    $t0, 0x00000BB8        # V1 = (3000, 0, 0) -> (1660, 120), past the clamp
    mtc2  $t0, $2
    mtc2  $zero, $3
    mtc2  $t0, $4
    mtc2  $zero, $5
    nop
    cop2  0x0280030              # RTPT
    swc2  $12, 8($s4)            # W2
    swc2  $13, 12($s4)           # W3
    li    $t0, 0
    sh    $t0, 12($s4)
    sh    $t0, 14($s4)
    # Bytes 0 and 2 of W2 and W3 written back as they are.
    lbu   $t0, 8($s4)
    lbu   $t1, 10($s4)
    sb    $t0, 8($s4)
    sb    $t1, 10($s4)
    lbu   $t0, 12($s4)
    lbu   $t1, 14($s4)
    sb    $t0, 12($s4)
    sb    $t1, 14($s4)
    sw    $t6, 20($s4)           # W5: empty, then a precise low half
    sh    $a3, 20($s4)
    sw    $t5, 24($s4)           # W6 to W9
    sw    $t6, 28($s4)
    sw    $t5, 32($s4)
    sw    $t6, 36($s4)

    timer2_irq_start 1013

    li    $s2, 600
loop1:
    lw    $t0, 0($s4)
    lw    $t1, 4($s4)
    lw    $t2, 8($s4)
    lw    $t3, 12($s4)
    lw    $t4, 16($s4)
    lw    $t5, 20($s4)
    lw    $t6, 24($s4)
    lw    $t7, 28($s4)
    lw    $t8, 32($s4)
    lw    $t9, 36($s4)
    sw    $t0, 0x100($s4)
    sw    $t1, 0x104($s4)
    sw    $t2, 0x108($s4)
    sw    $t3, 0x10C($s4)
    sw    $t4, 0x110($s4)
    sw    $t5, 0x114($s4)
    addu  $a0, $t0, $t1
    addu  $a1, $t2, $t3
    addu  $a2, $t4, $t5
    sw    $a0, 0x140($s4)
    sw    $a1, 0x144($s4)
    sw    $a2, 0x148($s4)
    addiu $s2, $s2, -1
    bne   $s2, $zero, loop1
    nop

    li    $s2, 600
leg1:
    lw    $t0, 0($s4)
    lw    $t1, 4($s4)
    lw    $t2, 8($s4)
    lw    $t3, 12($s4)
    lw    $t4, 16($s4)
    addu  $a0, $t2, $t3
    sw    $t2, 0x180($s4)
    sw    $t3, 0x184($s4)
    sw    $a0, 0x188($s4)
    beq   $t4, $s5, never        # W4 holds 0, never the table's address
    addu  $a1, $t0, $t1          # delay slot
leg2:
    lw    $t5, 20($s4)
    lw    $t6, 24($s4)
    lw    $t7, 28($s4)
    lw    $t8, 32($s4)
    lw    $t9, 36($s4)
    addu  $a2, $t5, $t0
    sw    $t5, 0x18C($s4)
    sw    $a1, 0x190($s4)
    sw    $a2, 0x194($s4)
    addiu $s2, $s2, -1
    bne   $s2, $zero, leg1
    nop

    timer2_irq_stop

never:
    b     leg2
    sw    $s2, 0x198($s4)        # delay slot

    .align 2
plain:
    .word 0x00C0FFEE, 0x8011ABCD

    handler_vector               # copied to 0x80000080

    epc_ring_handler
