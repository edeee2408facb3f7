# Timer 2 interrupts landing in a 64-bit remainder's bit loop shaped as
# csmith's __moddi3 leaves it: ten blocks, more than a search of legs
# takes, two ways out (a fall-through of the loop's count test and a
# branch to it), one way in past the first block's words, and the loop's
# ends taken at each call, so the links of the blocks a call leaves by
# trade places with the ones back into the loop at the next call. For each
# row of a table, calls on words a generator moves; the handler, by the
# switch at 0x80110100, flips a bit of the dividend's low word (bit 0) or of
# the divisor's high word (bit 1) mid-loop, so the loop's path moves with
# it. Each row's sums of remainders and its generator are stored at
# 0x80110800 on, four words a row. The handler logs each EPC as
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
    move  $s1, $ra               # the calls below take $ra

    lui   $s6, 0x8011
    addiu $s5, $s6, 0x800        # each row's sums
    la    $s7, rows
    la    $fp, rows_end
    timer2_irq_start 1013

row:
    lw    $s4, 0($s7)            # the generator's seed
    lw    $s3, 4($s7)            # the calls
    lw    $t0, 8($s7)
    nop
    sw    $t0, 0x100($s6)        # the handler's switch
    move  $s2, $zero
    move  $gp, $zero
call:
    sll   $t0, $s4, 13           # xorshift
    xor   $s4, $s4, $t0
    srl   $t0, $s4, 17
    xor   $s4, $s4, $t0
    sll   $t0, $s4, 5
    xor   $s4, $s4, $t0
    move  $a0, $s4
    srl   $a1, $s4, 1            # the dividend's high word, not negative
    sll   $a2, $s4, 7
    ori   $a2, $a2, 1
    andi  $a3, $s4, 0x3F         # a small high word: the loop subtracts
    jal   moddi
    nop
    xor   $s2, $s2, $v0
    addu  $gp, $gp, $v1
    addiu $s3, $s3, -1
    bnez  $s3, call
    nop
    sw    $s2, 0($s5)
    sw    $gp, 4($s5)
    sw    $s4, 8($s5)
    sw    $t1, 12($s5)
    addiu $s7, $s7, 12
    bne   $s7, $fp, row
    addiu $s5, $s5, 16

    move  $ra, $s1
    timer2_irq_stop

# The remainder of a1:a0 by a3:a2, bit by bit from bit 63.
moddi:
    move  $t3, $a2
    move  $t1, $a3
    move  $t4, $a0
    move  $t7, $a1
    li    $v1, 63
    move  $v0, $zero
    move  $t0, $zero
    sll   $t6, $t7, 1
    li    $t5, -1
1:  srl   $t2, $v0, 31
    sll   $a0, $t0, 1
    nor   $a3, $zero, $v1
    andi  $t0, $v1, 0x20
    srlv  $a2, $t4, $v1
    sllv  $a3, $t6, $a3
    or    $a0, $t2, $a0
    beqz  $t0, 8f                # the low word's bits
    sll   $v0, $v0, 1
    srlv  $a2, $t7, $v1
2:  andi  $a2, $a2, 1
    sltu  $a3, $a0, $t1
    addiu $v1, $v1, -1
    or    $v0, $a2, $v0
    bnez  $a3, 5f
    move  $t0, $a0
    subu  $a2, $v0, $t3
    sltu  $a3, $v0, $a2
    subu  $t2, $a0, $t1
    bne   $t1, $a0, 6f
    sltu  $t8, $v0, $t3
    beqz  $t8, 6f
    nop
5:  bne   $v1, $t5, 1b
    nop
7:  bgez  $a1, 9f                # a way out
    nop
    negu  $v0, $v0
9:  jr    $ra
    move  $v1, $t0
6:  move  $v0, $a2
    bne   $v1, $t5, 1b
    subu  $t0, $t2, $a3
    b     7b                     # the other way out
    nop
8:  b     2b
    or    $a2, $a3, $a2

    handler_vector               # copied to 0x80000080

# The handler: by the switch, a bit of the dividend or the divisor flipped;
# then the EPC ring.
handler:
    lui   $k1, 0x8000
    sw    $t0, 0x180($k1)
    lui   $k1, 0x8011
    lw    $k0, 0x100($k1)        # the switch
    nop
    andi  $t0, $k0, 1
    beq   $t0, $zero, 1f
    nop
    xori  $t4, $t4, 0x10
1:  andi  $t0, $k0, 2
    beq   $t0, $zero, 2f
    nop
    xori  $t1, $t1, 1
2:  lui   $k1, 0x8000
    lw    $t0, 0x180($k1)
    epc_ring_handler logs

    .balign 4
rows:                            # seed, calls, switch
    .word 0x2D563F42, 120, 0
    .word 0x34CAD3E3, 120, 1
    .word 0x00FF00FF, 120, 2
    .word 0x80001234, 120, 3
rows_end:
