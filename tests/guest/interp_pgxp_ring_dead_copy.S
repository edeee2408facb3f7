# Two rings of five legs as csmith's hash loops make them, whose middle leg
# is a sum of a register of precise halves with fractions (loaded once,
# never written in the ring) and a plain compare's XORI, then a copy of the
# sum whose register only that leg writes again, a lap on: the ring's
# branches read its value alone. The sum's register dies two legs on, its
# source two legs after that. In the second ring a later leg's sum reads
# the copy's kind. Under timer 2 interrupts whose handler logs the copy's,
# the sum's, the XORI's and the later sum's registers where it lands, and
# each EPC as interp_block_irq's does. Then the first ring entered at its
# XORI's leg, its source of a kind no compare leaves, for a lap or for 17
# in turn, the copy stored after each. The words are at 0x80110000 on, the
# logs at 0x80001000 to 0x80002000.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s3, 0x8011
    gte_identity_setup           # H / Z = 0.5
    li    $t0, 0x00030007        # V0 = (7, 3, 0) -> (163.5, 121.5)
    mtc2  $t0, $0
    mtc2  $zero, $1
    nop
    cop2  0x0180001              # RTPS
    mfc2  $t1, $14
    nop
    sw    $t1, 0x3C($s3)         # a word of halves with fractions: the sums' other source

    timer2_irq_start 307

    lw    $t0, 0x3C($s3)
    li    $t5, 0x13
    li    $s8, 4
    li    $t9, 0x5A5A3
    li    $a2, 0x2D
    li    $a0, 0x17
    li    $v1, 0
    li    $s2, 1701
ra0:
    xor   $s8, $t5, $s8
    addiu $a1, $v1, 1
    srav  $t1, $t9, $s8
    sltiu $v1, $s8, 32
    slt   $t1, $a2, $t1
    bne   $v1, $zero, ra1
    andi  $a1, $a1, 0xFFFF
    b     rdone
    nop
ra2:
    addu  $v1, $t1, $t0          # dead past the leg: the SRA two legs on writes it again
    b     ra3
    move  $s4, $v1               # dead to the next lap's copy: the branch reads its value
ra1:
    bne   $t0, $zero, ra2
    xori  $t1, $t1, 1
    b     rdone
    nop
ra3:
    addiu $t8, $a0, 1
    beq   $s4, $zero, rdone
    sra   $v1, $a0, 5
    andi  $a0, $t8, 0xFF
    andi  $v1, $v1, 0xFFFF
    addiu $s2, $s2, -1
    bne   $s2, $zero, ra0
    li    $t4, 1
    sw    $s4, 0x40($s3)
    sw    $v1, 0x44($s3)

    li    $s2, 1301
rb0:
    xor   $s8, $t5, $s8
    addiu $a1, $v1, 1
    srav  $t1, $t9, $s8
    sltiu $v1, $s8, 32
    slt   $t1, $a2, $t1
    bne   $v1, $zero, rb1
    andi  $a1, $a1, 0xFFFF
    b     rdone
    nop
rb2:
    addu  $v1, $t1, $t0
    b     rb3
    move  $s4, $v1
rb1:
    bne   $t0, $zero, rb2
    xori  $t1, $t1, 1
    b     rdone
    nop
rb3:
    addiu $t8, $a0, 1
    beq   $s4, $zero, rdone
    sra   $v1, $a0, 5
    andi  $a0, $t8, 0xFF
    addu  $t7, $s4, $a0          # reads the copy's kind
    andi  $v1, $v1, 0xFFFF
    addiu $s2, $s2, -1
    bne   $s2, $zero, rb0
    li    $t4, 1
    sw    $s4, 0x48($s3)
    sw    $t7, 0x4C($s3)

    # The first ring again, entered at the XORI's leg from outside, its
    # source an upper half's value of precise halves the compare never
    # leaves: every other entry runs one lap and leaves past the SRA, where
    # the copy's kind is the one that first sum made.
    li    $s6, 60
    addiu $s5, $s3, 0x100
rc_enter:
    lui   $t1, 1
    andi  $s2, $s6, 1
    sll   $s2, $s2, 4
    addiu $s2, $s2, 1
    b     rc1
    nop
rc0:
    xor   $s8, $t5, $s8
    addiu $a1, $v1, 1
    srav  $t1, $t9, $s8
    sltiu $v1, $s8, 32
    slt   $t1, $a2, $t1
    bne   $v1, $zero, rc1
    andi  $a1, $a1, 0xFFFF
    b     rdone
    nop
rc2:
    addu  $v1, $t1, $t0
    b     rc3
    move  $s4, $v1
rc1:
    bne   $t0, $zero, rc2
    xori  $t1, $t1, 1
    b     rdone
    nop
rc3:
    addiu $t8, $a0, 1
    beq   $s4, $zero, rdone
    sra   $v1, $a0, 5
    andi  $a0, $t8, 0xFF
    andi  $v1, $v1, 0xFFFF
    addiu $s2, $s2, -1
    bne   $s2, $zero, rc0
    li    $t4, 1
    sw    $s4, 0($s5)
    addiu $s6, $s6, -1
    bne   $s6, $zero, rc_enter
    addiu $s5, $s5, 4
rdone:
    sw    $s4, 0x50($s3)
    sw    $t1, 0x54($s3)

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

    epc_ring_handler handler, $s4, $v1, $t1, $t7
