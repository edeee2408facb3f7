# Timer 2 interrupts landing in nests of loops (an inner loop of three
# passes inside an outer one over a table, the two blocks a run of legs)
# that sum words a shift's 16-bit fraction was stored in, the word's upper
# half its value's and its lower one of its own, into an accumulator past
# 32 bits as a checksum does (sum * 31 + word, by a shift and a borrow),
# XOR it with another word, shift it and store it back. For each row of a
# table: a translation (either sign) and what the handler does, by the
# switch at 0x80110100: bit 0 clears the first fraction's word and the
# checksum's, bit 1 stores the second again from its lower halfword (the
# same page, another shadow), bit 2 XORs the accumulator with 1 and bit 3
# ANDs it with 0xFFFF (its shadow and scalar anew). Each outer pass also
# shifts and sums values whose scalar is their own, some past 32 bits. The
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

    move  $v0, $zero             # the accumulator, kept across rows
    la    $s6, rows
    li    $s4, 5
row:
    lw    $s7, 0($s6)            # the translation, scaled by 4096
    lw    $t0, 4($s6)            # the handler's switch
    lui   $s5, 600
    sra   $s5, $s5, 16           # the outer passes: both halves precise, its value's scalar
    sw    $t0, 0x100($s3)
outer:
    # Three fractions stored as words: (s5 * 77 + s7) >> 12, twice shifted.
    sll   $t1, $s5, 6
    addu  $t1, $t1, $s5
    sll   $t2, $s5, 4
    subu  $t2, $t2, $s5
    addu  $t1, $t1, $t2          # x 79
    addu  $t1, $t1, $s7
    sra   $t3, $t1, 12
    sra   $t4, $t1, 11
    subu  $t5, $zero, $t1
    sra   $t5, $t5, 13
    sw    $t3, 0($s3)
    sw    $t4, 4($s3)
    sw    $t5, 8($s3)
    move  $a3, $s3
    li    $t6, 3
inner:
    lw    $a1, 0($a3)            # a fraction's word
    lw    $a2, 0x40($a3)         # last pass's checksum word
    sll   $t7, $v0, 5
    subu  $v0, $t7, $v0          # x 31, past 32 bits
    addu  $v0, $a1, $v0
    subu  $t8, $v0, $a1          # the word's lower half cancels
    addu  $t9, $a1, $a1          # both sources one register
    subu  $t9, $t9, $a2
    sra   $t9, $t9, 2
    sw    $v0, 0x40($a3)
    sw    $t8, 0x50($a3)
    sw    $t9, 0x60($a3)
    addiu $t6, $t6, -1
    bne   $t6, $zero, inner
    addiu $a3, $a3, 4

    lw    $a1, 4($s3)
    addu  $t1, $a1, $t3          # with a kind
    subu  $t2, $v0, $t1
    xor   $v1, $v0, $t2
    srl   $t7, $v0, 3
    sw    $t1, 0x70($s3)
    sw    $t2, 0x74($s3)
    sw    $v1, 0x78($s3)
    sw    $t7, 0x7C($s3)
    # Shifts and sums of values whose scalar is their own, some past 32
    # bits (no scalar), the last pass's left in registers.
    addiu $t1, $s5, 0x7000       # 16-bit: its value's scalar
    sll   $a0, $t1, 17           # past 32 bits
    sll   $t4, $s5, 17           # inside them
    addiu $t5, $zero, 18
    sllv  $gp, $t1, $t5          # past them, by a register
    sll   $t7, $t1, 15
    addu  $t7, $t7, $t7          # inside
    addu  $s2, $t7, $t7          # past
    subu  $fp, $zero, $t7
    subu  $fp, $fp, $t7          # past, below
    sll   $t8, $s5, 21
    addu  $t8, $t8, $t8          # past 32 bits from the 512th pass down
    sra   $t9, $t4, 17
    sw    $t9, 0x80($s3)
    sra   $t9, $t7, 15
    sw    $t9, 0x84($s3)
    sra   $t9, $t8, 22
    sw    $t9, 0x88($s3)
    sw    $a0, 0x8C($s3)
    sw    $s2, 0x90($s3)
    addiu $s5, $s5, -1
    bne   $s5, $zero, outer
    nop

    addiu $s4, $s4, -1
    bne   $s4, $zero, row
    addiu $s6, $s6, 8

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# The handler: by the switch, the words cleared or stored again, the
# accumulator turned or masked; then the EPC ring.
handler:
    lui   $k1, 0x8000
    sw    $t0, 0x180($k1)
    lui   $k1, 0x8011
    lw    $k0, 0x100($k1)        # the switch
    nop
    andi  $t0, $k0, 1
    beq   $t0, $zero, 1f
    nop
    sw    $zero, 0($k1)
    sw    $zero, 0x40($k1)
1:  andi  $t0, $k0, 2
    beq   $t0, $zero, 2f
    nop
    lh    $t0, 4($k1)
    nop
    sw    $t0, 4($k1)
2:  andi  $t0, $k0, 4
    beq   $t0, $zero, 3f
    nop
    xori  $v0, $v0, 1
3:  andi  $t0, $k0, 8
    beq   $t0, $zero, 4f
    nop
    andi  $v0, $v0, 0xFFFF
4:  lui   $k1, 0x8000
    lw    $t0, 0x180($k1)
    epc_ring_handler logs

    .balign 4
rows:                            # translation, switch
    .word 0x00064000, 0
    .word 0xFFF9C321, 1
    .word 0x00012345, 2
    .word 0xFFFF0ABC, 4
    .word 0x00FEDCBA, 11
