# A loop on itself as csmith leaves a main loop over a volatile byte read
# for nothing: each pass ANDs a word of shadows with a halfword count, loads
# the byte twice, moves the count on and masks it to 16 bits, stores a
# pointer and the AND's result as words and loads a word no step reads. For
# each row of a table: the count's start (one wrapping soon), whether the
# ANDed word has precise halves, the byte's address (in a word of its own,
# or in the word the AND's result is stored to), and what the handler does.
# Timer 2 interrupts land among the passes; the handler counts and logs them
# as interp_block_irq's does, logs v0, v1 and t8 where each lands and, by
# the row's switch at 0x80110010, moves the count on by 0x40 (bit 0), stores
# a word of precise halves over the byte's word (bit 1), sets every bit of
# the ANDed register (bit 2) or clears the word the pointer's store reaches
# (bit 3). The words are at 0x80110010..0x80110050, each row's results at
# 0x80110200 on.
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
    sw    $t0, 0x34($s3)         # the dead load's word
    sw    $t0, 0x44($s3)         # the pointer's word
    li    $t0, -1
    sw    $t0, 0x24($s3)         # the ANDed word, no precise halves
    andi  $t1, $t1, 1
    beq   $t1, $zero, 1f
    nop
    lui   $t1, 0x7FFF
    ori   $t1, $t1, 0xFFFF
    sw    $t1, 0x24($s3)         # the ANDed word, both halves precise
1:  sh    $t2, 0x20($s3)         # the count's start
    addu  $t0, $s3, $t7
    sw    $t0, 0x3C($s3)         # the byte's address, for the handler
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
    lw    $t1, 0x28($s3)
    sw    $t0, 0($s7)
    sw    $t1, 4($s7)
    sw    $v0, 8($s7)
    sw    $v1, 12($s7)
    addiu $s7, $s7, 16
    half_count_next 16

# The loop, its bases set as csmith's are: a0 and a2 loaded pointers (the
# byte's address, the AND's word), a3 and t0 the words' page, a1 the
# pointer stored; t8 its passes. The count and the ANDed word come from
# memory, their shadows the words'.
spin:
    addu  $t0, $s3, $t7
    sw    $t0, 0x4C($s3)
    addiu $t0, $s3, 0x28
    sw    $t0, 0x40($s3)
    lui   $a1, 0x8011
    addiu $a1, $a1, 0x48
    lw    $a0, 0x4C($s3)
    lw    $a2, 0x40($s3)
    lui   $a3, 0x8011
    lui   $t0, 0x8011
    lhu   $v0, 0x20($s3)
    lw    $v1, 0x24($s3)
1:
    and   $v1, $v1, $v0
    lbu   $t2, 0($a0)            # (read by no step)
    addiu $v0, $v0, 1
    sw    $a1, 0x44($a3)         # the pointer
    sw    $v1, 0($a2)
    lbu   $t2, 0($a0)            # (read by no step)
    andi  $v0, $v0, 0xFFFF
    lw    $t2, 0x34($t0)         # (read by no step)
    addiu $t8, $t8, -1
    bne   $t8, $zero, 1b
    nop
    sh    $v0, 0x20($s3)
    jr    $ra
    nop

    handler_vector               # copied to 0x80000080

# The handler: v0, v1 and t8 logged; by the switch, the count moved on,
# the byte's word written, the ANDed register's bits set or the pointer's
# word cleared; then the EPC ring.
    half_count_handler 4         # v0, v1 and t8 logged where each lands
    sw    $v0, 0x800($k0)
    sw    $v1, 0x804($k0)
    sw    $t8, 0x808($k0)
    lw    $k0, 0x10($k1)         # the switch
    lw    $t0, 0x3C($k1)         # the byte's address
    andi  $t1, $k0, 1
    beq   $t1, $zero, 1f
    nop
    addiu $v0, $v0, 0x40
    andi  $v0, $v0, 0xFFFF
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
    li    $v1, -1
3:  andi  $t1, $k0, 8
    beq   $t1, $zero, 4f
    nop
    sw    $zero, 0x44($k1)
4:  half_count_handler_end

    .balign 4
passes:
    .word 41
rows:                            # count's start, precise, byte's offset, switch
    .word 0xFFF0, 0, 0x2C, 0
    .word 0xFFFE, 1, 0x29, 1
    .word 0x0010, 0, 0x2B, 2
    .word 0x7FFF, 1, 0x2C, 4
    .word 0x0000, 0, 0x2A, 8
    .word 0xC001, 1, 0x28, 4
    .word 0xFFFF, 0, 0x2D, 5
    .word 0x8000, 1, 0x2E, 3
    .word 0x3C3C, 0, 0x29, 12
    .word 0xE000, 1, 0x2B, 6
