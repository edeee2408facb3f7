# A loop on itself as csmith leaves one waiting on a word: each pass loads a
# volatile byte and masks it, loads a pointer and stores through it a
# register no step writes, loads the word it waits on over the pointer's
# register, counts a byte down, copies it, XORs the byte into a register and
# ORs a constant into another. For each row of a table: whether the stored
# register is a constant or a loaded word of precise halves, the byte's
# address (in a word of its own, or in a word the store reaches), the word
# the pointer names, and what the handler does. Timer 2 interrupts land
# among the passes; the handler counts and logs them as interp_block_irq's
# does, logs v0, v1 and a1 where each lands and, by the row's switch at
# 0x80110010, stores a word of precise halves over the byte's word (bit 0),
# turns the pointer to the other word (bit 1), stores a word of precise
# halves where the pointer lands (bit 2) or moves the stored register on
# (bit 3). The words are at 0x80110010..0x80110050, each row's results at
# 0x80110200 on.
    .set noreorder
    .set ROWS, 10
    .include "psx.inc"
    .include "half_counts.inc"
    half_count_start 6911
    lw    $t1, 4($s5)            # 1: the stored register a word of precise halves
    lw    $t7, 8($s5)            # the byte's offset
    lw    $t6, 12($s5)           # the handler's switch
    li    $t0, 0x1234
    sw    $t0, 0x28($s3)         # the byte's word
    sw    $t0, 0x2C($s3)         # the stored words
    sw    $t0, 0x30($s3)
    sw    $t0, 0x34($s3)         # the waited word, never 0
    addu  $t0, $s3, $t2
    sw    $t0, 0x40($s3)         # the pointer
    addu  $t0, $s3, $t7
    sw    $t0, 0x3C($s3)         # the byte's address, for the handler
    lui   $t3, 0x7FFF
    ori   $t3, $t3, 0x5A5A
    sw    $t3, 0x38($s3)         # the stored register's word, precise halves
    sw    $t6, 0x10($s3)
    li    $s1, 24                # calls of the loop by row
call:
    la    $t8, passes
    lw    $t8, 0($t8)            # passes by call, from a word no store made (no shadow)
    jal   spin
    nop
    half_count_called
    lw    $t0, 0x2C($s3)
    lw    $t1, 0x30($s3)
    sw    $t0, 0($s7)
    sw    $t1, 4($s7)
    sw    $a1, 8($s7)
    sw    $v1, 12($s7)
    addiu $s7, $s7, 16
    half_count_next 16

# The loop, its bases set as csmith's are: t4 the byte's address, t9 and t0
# the words' page; t3 the stored register (li's constant, or the word at
# 0x38 where the row's bit 0 is set: t1 still holds the row's bit); t8 its
# passes.
spin:
    addu  $t4, $s3, $t7
    lui   $t9, 0x8011
    lui   $t0, 0x8011
    andi  $t1, $t1, 1
    beq   $t1, $zero, 1f
    li    $t3, -18484
    lw    $t3, 0x38($s3)
1:  lhu   $a1, 0x28($s3)
    lbu   $v1, 0x29($s3)
    lhu   $a0, 0x2A($s3)
    addiu $v1, $v1, -1
    andi  $v1, $v1, 0xFF
2:
    lbu   $v0, 0($t4)
    lw    $a2, 0x40($t9)         # the pointer
    andi  $v0, $v0, 0xFF
    sw    $t3, 0($a2)
    lw    $a2, 0x34($t0)         # the waited word (read by no step)
    addiu $a3, $v1, -1
    move  $t2, $v1
    xor   $a1, $a1, $v0
    ori   $a0, $a0, 0x6A2B
    addiu $t8, $t8, -1
    bne   $t8, $zero, 2b
    andi  $v1, $a3, 0xFF
    jr    $ra
    nop

    handler_vector               # copied to 0x80000080

# The handler: v0, v1 and a1 logged; by the switch, the byte's word
# written, the pointer turned, its word written or the stored register
# moved on; then the EPC ring.
    half_count_handler 4         # v0, v1 and a1 logged where each lands
    sw    $v0, 0x800($k0)
    sw    $v1, 0x804($k0)
    sw    $a1, 0x808($k0)
    lw    $k0, 0x10($k1)         # the switch
    lw    $t0, 0x3C($k1)         # the byte's address
    andi  $t1, $k0, 1
    beq   $t1, $zero, 1f
    nop
    srl   $t0, $t0, 2
    sll   $t0, $t0, 2            # the byte's word
    lui   $t1, 0x0101
    ori   $t1, $t1, 0x0707
    sw    $t1, 0($t0)
1:  andi  $t1, $k0, 2
    beq   $t1, $zero, 2f
    nop
    lw    $t0, 0x40($k1)
    nop
    xori  $t0, $t0, 0x1C         # 0x2C <-> 0x30
    sw    $t0, 0x40($k1)
2:  andi  $t1, $k0, 4
    beq   $t1, $zero, 3f
    nop
    lw    $t0, 0x40($k1)
    lui   $t1, 0x0202
    ori   $t1, $t1, 0x0303
    sw    $t1, 0($t0)
3:  andi  $t1, $k0, 8
    beq   $t1, $zero, 4f
    nop
    addiu $t3, $t3, 1
4:  half_count_handler_end

    .balign 4
passes:
    .word 41
rows:                            # pointer's offset, precise, byte's offset, switch
    .word 0x2C, 0, 0x28, 0
    .word 0x30, 1, 0x29, 1
    .word 0x2C, 0, 0x2B, 2
    .word 0x30, 1, 0x2E, 4
    .word 0x2C, 0, 0x2A, 8
    .word 0x30, 0, 0x31, 4
    .word 0x2C, 1, 0x2D, 5
    .word 0x30, 1, 0x28, 3
    .word 0x2C, 0, 0x29, 12
    .word 0x30, 1, 0x2B, 6
