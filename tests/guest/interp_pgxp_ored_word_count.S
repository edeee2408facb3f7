# A loop on itself as csmith leaves an endless one over a byte count: each
# pass ORs 9 into a word through a pointer taken before the loop, steps a
# count word by (x - 5) & 0xFF and stores through a pointer it loads from a
# word a word that pointer reaches. The ORed register is the count's too, of
# a kind without a scalar where it is stored ORed and with one between. For
# each row: the count's start, whether the ORed word has precise halves,
# the word the loaded pointer reaches (one of its own, the ORed word, the
# count's), the word its store reaches (one of its own, or the pointer's
# word itself), and what the handler does. Timer 2 interrupts land among
# the passes; the handler counts and logs them as interp_block_irq's does,
# logs v0, v1 and t8 where each lands and, by the row's switch at
# 0x80110010, stores a word of precise halves over the ORed word (bit 0),
# turns the pointer's word (bit 1), sets every bit of v1 (bit 2) or moves
# the count's word on by 0x40 (bit 3). The words are at 0x80110010..0x80110050,
# each row's results at 0x80110200 on.
    .set noreorder
    .set ROWS, 8
    .include "psx.inc"
    .include "half_counts.inc"
    half_count_start 7001
    lw    $t1, 4($s5)            # 1: precise halves
    lw    $t7, 8($s5)            # the pointer's word's target
    lw    $t5, 12($s5)           # the store's word
    lw    $t6, 16($s5)           # the handler's switch
    sw    $t2, 0x24($s3)         # the count's start
    li    $t0, 0x1234
    sw    $t0, 0x44($s3)         # the store's own word
    sw    $t0, 0x2C($s3)         # the loaded pointer's own word
    lui   $t0, 0x8011
    ori   $t0, $t0, 0x34
    sw    $t0, 0x30($s3)         # a ring of two pointers, for a store over the pointer's word
    lui   $t0, 0x8011
    ori   $t0, $t0, 0x30
    sw    $t0, 0x34($s3)
    li    $t0, -7
    sw    $t0, 0x28($s3)         # the ORed word, no precise halves
    andi  $t1, $t1, 1
    beq   $t1, $zero, 1f
    nop
    lui   $t1, 0x1234
    ori   $t1, $t1, 0x5670
    sw    $t1, 0x28($s3)         # the ORed word, both halves precise
1:  addu  $t0, $s3, $t7
    sw    $t0, 0x40($s3)         # the pointer's word
    addu  $t0, $s3, $t5
    addiu $t0, $t0, -0x14
    sw    $t0, 0x3C($s3)         # the store's base
    addiu $t0, $s3, 0x28
    sw    $t0, 0x38($s3)         # the ORed word's address
    sw    $t6, 0x10($s3)
    li    $s1, 24                # calls of the loop by row
call:
    la    $t8, passes
    lw    $t8, 0($t8)            # passes by call, from a word no store made (no shadow)
    jal   spin
    nop
    half_count_called
    lw    $t0, 0x28($s3)
    lw    $t1, 0x24($s3)
    sw    $t0, 0($s7)
    sw    $t1, 4($s7)
    lw    $t0, 0x40($s3)
    lw    $t1, 0x44($s3)
    sw    $t0, 8($s7)
    sw    $t1, 12($s7)
    addiu $s7, $s7, 16
    half_count_next 20

# The loop, its bases set as csmith's are: a1 and a0 loaded pointers (the
# ORed word, the store's), a2 and v0 the words' page; t8 its passes.
spin:
    lw    $a1, 0x38($s3)
    lw    $a0, 0x3C($s3)
    lui   $a2, 0x8011
    lui   $v0, 0x8011
1:
    lw    $v1, 0($a1)
    lw    $a3, 0x40($a2)         # the pointer
    ori   $v1, $v1, 9
    sw    $v1, 0($a1)
    lw    $v1, 0x24($v0)         # the count
    lw    $a3, 0($a3)
    addiu $v1, $v1, -5
    andi  $v1, $v1, 0xFF
    sw    $a3, 0x14($a0)
    addiu $t8, $t8, -1
    bne   $t8, $zero, 1b
    sw    $v1, 0x24($v0)
    jr    $ra
    nop

    handler_vector               # copied to 0x80000080

# The handler: v0, v1 and t8 logged; by the switch, the ORed word written
# with precise halves, the pointer's word turned, v1's bits set or the
# count moved on; then the EPC ring.
    half_count_handler 4         # v0, v1 and t8 logged where each lands
    sw    $v0, 0x800($k0)
    sw    $v1, 0x804($k0)
    sw    $t8, 0x808($k0)
    lw    $k0, 0x10($k1)         # the switch
    andi  $t1, $k0, 1
    beq   $t1, $zero, 1f
    nop
    lui   $t1, 0x0101
    ori   $t1, $t1, 0x0700
    sw    $t1, 0x28($k1)
1:  andi  $t1, $k0, 2
    beq   $t1, $zero, 2f
    nop
    lw    $t0, 0x40($k1)
    nop
    xori  $t0, $t0, 0x04         # 0x2C and 0x28, 0x30 and 0x34, 0x24 and 0x20
    sw    $t0, 0x40($k1)
2:  andi  $t1, $k0, 4
    beq   $t1, $zero, 3f
    nop
    li    $v1, -1
3:  andi  $t1, $k0, 8
    beq   $t1, $zero, 4f
    nop
    lw    $t0, 0x24($k1)
    nop
    addiu $t0, $t0, 0x40
    sw    $t0, 0x24($k1)
4:  half_count_handler_end

    .balign 4
passes:
    .word 41
rows:                            # count's start, precise, pointer's target, store's word, switch
    .word 0x01, 0, 0x2C, 0x44, 0
    .word 0xFE, 1, 0x2C, 0x44, 1
    .word 0x03, 0, 0x28, 0x44, 2
    .word 0x80, 1, 0x24, 0x44, 4
    .word 0x10, 0, 0x30, 0x40, 0
    .word 0x07, 1, 0x30, 0x40, 8
    .word 0x00, 0, 0x28, 0x44, 5
    .word 0xFB, 1, 0x2C, 0x44, 10
