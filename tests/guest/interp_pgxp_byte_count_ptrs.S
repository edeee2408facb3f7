# A loop on itself as csmith leaves a main loop over a volatile byte: each
# pass loads a pointer from a word, stores another pointer through it, loads
# the byte, adds 1 and stores it back (LBU, ADDIU, SB), loads a second byte
# and masks it, loads two words no step reads and folds constants into
# registers of shadows (XOR, OR, AND, ORI, XORI), as csmith's hash steps
# around such a loop do. For each row of a table: the byte's start (one
# wrapping soon), whether the folded word has precise halves, the byte's
# address (in a word of its own, or in the word the pointer's store
# reaches), and what the handler does. Timer 2 interrupts land among the
# passes; the handler counts and logs them as interp_block_irq's does, logs
# v0, v1 and t8 where each lands and, by the row's switch at 0x80110010,
# adds 0x40 to the byte (bit 0), stores a word of precise halves over the
# byte's word (bit 1), moves the pointer onto the byte's word (bit 2) or
# clears the word the pointer reaches (bit 3). The words are at
# 0x80110010..0x80110050, each row's results at 0x80110200 on.
    .set noreorder
    .set ROWS, 10
    .include "psx.inc"
    .include "half_counts.inc"
    half_count_start 7001
    lw    $t1, 4($s5)            # 1: precise halves
    lw    $t7, 8($s5)            # the byte's offset
    lw    $t6, 12($s5)           # the handler's switch
    li    $t0, 0x1234
    sw    $t0, 0x28($s3)         # the byte's word
    sw    $t0, 0x34($s3)         # the dead loads' words
    sw    $t0, 0x38($s3)
    sw    $t0, 0x44($s3)         # the pointer's word
    andi  $t1, $t1, 1
    beq   $t1, $zero, 1f
    nop
    lui   $t1, 0x7FFF
    ori   $t1, $t1, 0x8001
    sw    $t1, 0x24($s3)         # the folded word, both halves precise
1:  addu  $t0, $s3, $t7
    sb    $t2, 0($t0)            # the byte's start
    sw    $t0, 0x3C($s3)         # the byte's address, for the handler
    addiu $t0, $s3, 0x44
    sw    $t0, 0x30($s3)         # the pointer
    sw    $t6, 0x10($s3)
    li    $s1, 24                # calls of the loop by row
call:
    la    $t8, passes
    lw    $t8, 0($t8)            # passes by call, from a word no store made (no shadow)
    jal   spin
    nop
    half_count_called
    lw    $t0, 0x3C($s3)
    srl   $t0, $t0, 2
    sll   $t0, $t0, 2
    lw    $t0, 0($t0)
    lw    $t1, 0x44($s3)
    sw    $t0, 0($s7)
    sw    $t1, 4($s7)
    sw    $v0, 8($s7)
    sw    $a3, 12($s7)
    addiu $s7, $s7, 16
    half_count_next 16

# The loop, its bases set as csmith's are: a1 and a2 the words' base, a0
# the byte's address less 9; t8 its passes, t6 the pointer stored.
spin:
    move  $a1, $s3
    move  $a2, $s3
    addu  $a0, $s3, $t7
    addiu $a0, $a0, -9
    addiu $t6, $s3, 0x48
    lw    $v0, 0x24($s3)         # folded, its shadow the word's
    lw    $a3, 0x28($s3)
    lui   $t9, 0xB879
    ori   $t9, $t9, 0xC935
    li    $t3, 0x10
    li    $t5, 3
1:
    lw    $v1, 0x30($a1)         # the pointer
    xor   $v0, $v0, $t9
    sw    $t6, 0($v1)
    lbu   $v1, 9($a0)            # the byte
    lbu   $t2, 0x2D($a2)
    or    $a3, $a3, $t5
    addiu $v1, $v1, 1
    ori   $v0, $v0, 1
    xori  $t1, $t1, 1
    lw    $t4, 0x34($a2)         # (read by no step)
    lw    $t0, 0x38($a2)         # (read by no step)
    andi  $t2, $t2, 0xFF
    sb    $v1, 9($a0)
    xor   $v0, $v0, $t3
    addiu $t8, $t8, -1
    bne   $t8, $zero, 1b
    nop
    jr    $ra
    nop

    handler_vector               # copied to 0x80000080

# The handler: v0, v1 and t8 logged; by the switch, the byte moved on, its
# word written, the pointer moved onto it or the pointer's word cleared;
# then the EPC ring.
    half_count_handler 4         # v0, v1 and t8 logged where each lands
    sw    $v0, 0x800($k0)
    sw    $v1, 0x804($k0)
    sw    $t8, 0x808($k0)
    lw    $k0, 0x10($k1)         # the switch
    lw    $t0, 0x3C($k1)         # the byte's address
    andi  $t1, $k0, 1
    beq   $t1, $zero, 1f
    nop
    lbu   $t1, 0($t0)
    nop
    addiu $t1, $t1, 0x40
    sb    $t1, 0($t0)
1:  srl   $t0, $t0, 2
    sll   $t0, $t0, 2            # the byte's word
    andi  $t1, $k0, 2
    beq   $t1, $zero, 2f
    nop
    lui   $t1, 0x0101
    ori   $t1, $t1, 0x0707
    sw    $t1, 0($t0)
2:  andi  $t1, $k0, 4
    beq   $t1, $zero, 3f
    nop
    sw    $t0, 0x30($k1)
3:  andi  $t1, $k0, 8
    beq   $t1, $zero, 4f
    nop
    lw    $t0, 0x30($k1)
    nop
    sw    $zero, 0($t0)
4:  half_count_handler_end

    .balign 4
passes:
    .word 41
rows:                            # start, precise, byte's offset, switch
    .word 0xF0, 0, 0x28, 0
    .word 0xFE, 1, 0x29, 1
    .word 0x10, 0, 0x2B, 2
    .word 0x7F, 1, 0x44, 0
    .word 0x00, 0, 0x45, 8
    .word 0xC1, 1, 0x28, 4
    .word 0xFF, 0, 0x2A, 5
    .word 0x80, 1, 0x47, 3
    .word 0x3C, 0, 0x29, 12
    .word 0xE0, 1, 0x2B, 6
