# Timer 2 interrupts landing in a checksum as a mesh's compare makes it:
# each row first projects eight vertices through the GTE and stores their
# SXY2 words (precise halves of their own), hashing each by XOR with the
# accumulator in the projection's block; then a nest of loops (an inner one
# of three passes inside an outer one, the two blocks a run of legs) stores
# shift fractions as words (the lower half of its own), sums them into the
# accumulator past 32 bits (sum * 31 + word) and hashes it with a projected
# word and a fraction's by XOR, AND, OR and NOR. For each row of a table: a
# translation, the accumulator's mask each pass (0xFFFF0000 clears its
# lower half, so a projected word's lower half keeps its precise part
# through the XOR and OR) and what the handler does, by the switch at
# 0x80110100 (each row's hashes at 0x80110200 on): bit 0 XORs the accumulator with 0x800 (its shadow and scalar
# anew), bit 1 stores a projected word again from its lower halfword
# (another shadow), bit 2 clears the accumulator's lower half. The handler
# logs each EPC as interp_block_irq's does; the words are at 0x80110000 on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    install_vector
    gte_identity_setup

    lui   $s3, 0x8011            # the words, on a page of their own
    timer2_irq_start 997
    lui   $t0, 0x4000            # and the GTE usable
    ori   $t0, $t0, 0x401
    mtc0  $t0, $12
    nop

    move  $v0, $zero             # the accumulator, kept across rows
    addiu $fp, $s3, 0x200        # each row's hashes, 0x20 bytes a row
    la    $s6, rows
    li    $s4, 5
row:
    lw    $s7, 0($s6)            # the translation, scaled by 4096
    lw    $t0, 4($s6)            # the handler's switch
    lw    $s2, 8($s6)            # the accumulator's mask
    sw    $t0, 0x100($s3)
    # Eight vertices (x, 37, 3 * x + 40) for x = s7's low byte + 8 * i - 32.
    andi  $t1, $s7, 0xFF
    addiu $t1, $t1, -32
    addiu $a3, $s3, 0x20
    li    $t6, 8
project:
    andi  $t2, $t1, 0xFFFF
    lui   $t3, 37
    or    $t2, $t2, $t3
    mtc2  $t2, $0
    sll   $t3, $t1, 1
    addu  $t3, $t3, $t1
    addiu $t3, $t3, 40
    mtc2  $t3, $1
    nop
    cop2  0x0180001              # RTPS
    mfc2  $a2, $14
    nop
    xor   $t9, $a2, $v0
    sw    $a2, 0($a3)
    sw    $t9, 0x20($a3)
    addiu $t1, $t1, 8
    addiu $t6, $t6, -1
    bne   $t6, $zero, project
    addiu $a3, $a3, 4

    li    $s5, 600               # the outer passes
outer:
    # Three fractions stored as words: (s5 * 65 + s7) >> 12, >> 11, >> 13.
    sll   $t1, $s5, 6
    addu  $t1, $t1, $s5
    addu  $t1, $t1, $s7
    sra   $t3, $t1, 12
    sra   $t4, $t1, 11
    sra   $t5, $t1, 13
    sw    $t3, 0($s3)
    sw    $t4, 4($s3)
    sw    $t5, 8($s3)
    move  $a3, $s3
    li    $t6, 3
inner:
    lw    $a1, 0($a3)            # a fraction's word
    sll   $t7, $v0, 5
    subu  $v0, $t7, $v0          # x 31, past 32 bits
    addu  $v0, $a1, $v0
    addiu $t6, $t6, -1
    bne   $t6, $zero, inner
    addiu $a3, $a3, 4

    andi  $t1, $s5, 7            # a projected word, by the pass
    sll   $t1, $t1, 2
    addu  $t1, $t1, $s3
    lw    $a2, 0x20($t1)
    lw    $a1, 4($s3)
    and   $v0, $v0, $s2          # the row's mask
    xor   $v0, $v0, $a2          # the hash
    xor   $t1, $a1, $a2          # two words of halves of their own
    and   $t2, $v0, $a2
    nor   $t3, $a2, $a1
    or    $t4, $a2, $v0
    sw    $v0, 0($fp)            # the row's own words
    sw    $t1, 4($fp)
    sw    $t2, 8($fp)
    sw    $t3, 12($fp)
    sw    $t4, 16($fp)
    addiu $s5, $s5, -1
    bne   $s5, $zero, outer
    nop

    addiu $fp, $fp, 0x20
    addiu $s4, $s4, -1
    bne   $s4, $zero, row
    addiu $s6, $s6, 12

    timer2_irq_stop

    handler_vector               # copied to 0x80000080

# The handler: by the switch, the accumulator turned or halved, a
# projected word stored again; then the EPC ring.
handler:
    lui   $k1, 0x8000
    sw    $t0, 0x180($k1)
    lui   $k1, 0x8011
    lw    $k0, 0x100($k1)        # the switch
    nop
    andi  $t0, $k0, 1
    beq   $t0, $zero, 1f
    nop
    xori  $v0, $v0, 0x800
1:  andi  $t0, $k0, 2
    beq   $t0, $zero, 2f
    nop
    lh    $t0, 0x24($k1)
    nop
    sw    $t0, 0x24($k1)
2:  andi  $t0, $k0, 4
    beq   $t0, $zero, 3f
    nop
    srl   $v0, $v0, 16
    sll   $v0, $v0, 16
3:  lui   $k1, 0x8000
    lw    $t0, 0x180($k1)
    epc_ring_handler logs

    .balign 4
rows:                            # translation, switch, mask
    .word 0x00064000, 0, 0xFFFFFFFF
    .word 0xFFF9C321, 1, 0xFFFF0000
    .word 0x00012345, 2, 0xFFFFFFFF
    .word 0xFFFF0ABC, 4, 0xFFFF0000
    .word 0x00FEDCBA, 7, 0xFFFFFFFF
