# Timer 2 interrupts landing in loops (a self-loop, and blocks linked
# around a branch) that store a shift's 16-bit fraction as a word and load
# it back, the word's upper half its value's and its lower one of its own,
# and sum it: with a counter (a kind its value decides), with last pass's
# sum loaded back, with itself, into an accumulator kept across passes and
# rows, negated from r0 (a borrow that leaves no halves); the sums shifted,
# XORed, masked, copied, summed again and stored as words and a halfword.
# For each row of a table: a translation (either sign) and what the
# handler does, by the switch at 0x80110100: bit 0 clears the fraction's
# word and the sum's, bit 1 stores each again, the sum's plus one and the
# fraction's from its lower halfword (the same page, another shadow). The
# handler logs each EPC as interp_block_irq's does; the words are at
# 0x80110000 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector

    lui   $s3, 0x8011            # the words, on a page of their own
    timer2_irq_start 997

    move  $v1, $zero
    la    $s6, rows
    li    $s4, 4
row:
    lw    $s7, 0($s6)            # the translation, scaled by 4096
    lw    $t0, 4($s6)            # the handler's switch
    lui   $t9, 1500
    sra   $t9, $t9, 16           # a count with both halves precise: its value's scalar
    sw    $t0, 0x100($s3)
self:
    sll   $v0, $t9, 7
    subu  $v0, $v0, $t9          # x 127
    addu  $v0, $v0, $s7
    sra   $t6, $v0, 12           # 16-bit, a fraction where its low bits are not 0
    sw    $t6, 0($s3)
    lw    $a0, 0($s3)            # the fraction's word
    lw    $t0, 4($s3)            # last pass's sum's
    addu  $a1, $a0, $t9          # with a kind
    subu  $a2, $a1, $a0          # the lower halves cancel: the counter's again
    addu  $t1, $t0, $a0          # two such words
    subu  $t2, $zero, $a1        # a borrow
    addu  $v1, $v1, $a1
    subu  $t3, $v1, $t0
    sra   $t4, $a1, 2
    xor   $t5, $a1, $t9          # of no integer halves
    or    $t7, $a1, $zero
    addu  $t7, $t7, $t1
    andi  $s5, $t1, 0xFFFF
    addu  $s5, $s5, $a1
    addu  $t8, $a1, $a1          # both sources one register
    sw    $a1, 4($s3)
    sw    $t1, 8($s3)
    sw    $t2, 12($s3)
    sw    $v1, 16($s3)
    sw    $t3, 20($s3)
    sw    $t4, 24($s3)
    sw    $t5, 28($s3)
    sw    $t7, 32($s3)
    sw    $s5, 36($s3)
    sw    $t8, 40($s3)
    sh    $a1, 44($s3)
    addiu $t9, $t9, -1
    bne   $t9, $zero, self
    sw    $a2, 48($s3)           # delay slot store

    lui   $t9, 1200
    sra   $t9, $t9, 16
links:
    sll   $v0, $t9, 6
    addu  $v0, $v0, $t9          # x 65
    subu  $v0, $s7, $v0
    sra   $t6, $v0, 11
    sw    $t6, 0($s3)
    lw    $a0, 0($s3)
    lw    $t0, 4($s3)
    andi  $t8, $t9, 1
    addu  $a1, $a0, $t9
    bne   $t8, $zero, 1f
    subu  $t1, $a0, $t0          # slot: two such words
    addu  $v1, $v1, $t1          # every other pass
    subu  $a1, $a1, $t0
1:  addu  $t2, $a1, $v1
    sra   $t3, $t2, 3
    xor   $t4, $t1, $a1
    sw    $a1, 4($s3)
    sw    $t1, 8($s3)
    sw    $t2, 12($s3)
    sw    $v1, 16($s3)
    sw    $t3, 20($s3)
    sw    $t4, 24($s3)
    addiu $t9, $t9, -1
    bne   $t9, $zero, links
    nop

    addiu $s4, $s4, -1
    bne   $s4, $zero, row
    addiu $s6, $s6, 8

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# The handler: by the switch, the words cleared or stored again; then the EPC ring.
handler:
    lui   $k1, 0x8000
    sw    $t0, 0x180($k1)
    sw    $t1, 0x184($k1)
    lui   $k1, 0x8011
    lw    $k0, 0x100($k1)        # the switch
    nop
    andi  $t1, $k0, 1
    beq   $t1, $zero, 1f
    andi  $k0, $k0, 2            # (delay slot)
    sw    $zero, 0($k1)
    sw    $zero, 4($k1)
1:  beq   $k0, $zero, 2f
    nop
    lw    $t1, 4($k1)
    lh    $t0, 0($k1)
    addiu $t1, $t1, 1
    sw    $t1, 4($k1)
    sw    $t0, 0($k1)
2:  lui   $k1, 0x8000
    lw    $t0, 0x180($k1)
    lw    $t1, 0x184($k1)
    epc_ring_handler logs

    .balign 4
rows:                            # translation, switch
    .word 0x00064000, 0
    .word 0xFFF9C321, 1
    .word 0x00012345, 2
    .word 0xFFFF0ABC, 3
