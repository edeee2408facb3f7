# A loop on itself as csmith leaves a main loop that counts in a halfword
# and turns a byte over: each pass loads the count's pointer twice (the
# second dead), loads the count through it, loads two words no step reads,
# adds 1 and stores the count back (LHU, ADDIU, SH), then loads a byte into
# the same register, XORs it with 0x23 and stores it back (LBU, XORI, SB):
# the register holds a scalar at the SH and none at the SB. For each row of
# a table: the count's start (across 0x8000 and 0xFFFF, of precise halves or
# none), its half of its word, the byte's address (in a word of its own, or
# in the count's word, the other half's or the count's own), and what the
# handler does. Timer 2 interrupts land among the passes; the handler counts
# and logs them as interp_block_irq's does, logs v0, v1 and t8 where each
# lands and, by the row's switch at 0x80110010, adds 0x40 to the count
# (bit 0), adds 1 to the other half of its word (bit 1), stores the count's
# low byte over it again (bit 2: the same value of another shadow), stores a
# word of precise halves over the byte's word (bit 3), or moves the count's
# pointer to the other half of its word (bit 4). The words are at
# 0x80110010..0x80110040, each row's results at 0x80110200 on.
    .set noreorder
    .set ROWS, 12
    .include "psx.inc"
    .include "half_counts.inc"
    half_count_start 7001
    lw    $t1, 4($s5)            # 1: precise halves
    lw    $t4, 8($s5)            # the count's half
    lw    $t7, 12($s5)           # the byte's offset
    lw    $t6, 16($s5)           # the handler's switch
    li    $t0, 0x5A5A
    sw    $t0, 0x20($s3)         # both halves of the count's word
    sh    $t0, 0x22($s3)
    li    $t0, 0x1234
    sw    $t0, 0x28($s3)         # the byte's word
    sw    $t0, 0x34($s3)         # the dead loads' words
    sw    $t0, 0x38($s3)
    addiu $t0, $s3, 0x20
    addu  $t0, $t0, $t4
    sw    $t0, 0x30($s3)         # the count's pointer
    half_count_set
call:
    la    $t8, passes
    lw    $t8, 0($t8)            # passes by call, from a word no store made (no shadow)
    jal   spin
    nop
    half_count_called
    lw    $t0, 0x20($s3)
    lw    $t1, 0x28($s3)
    sw    $t0, 0($s7)
    sw    $t1, 4($s7)
    sw    $v0, 8($s7)
    sw    $v1, 12($s7)
    addiu $s7, $s7, 16
    half_count_next 20

# The loop, its bases set as csmith's are: a1 and a2 the words' base, a0
# the byte's address less 7; t8 its passes.
spin:
    move  $a1, $s3
    move  $a2, $s3
    addu  $a0, $s3, $t7
    addiu $a0, $a0, -7
1:
    lw    $v1, 0x30($a1)         # the count's pointer
    lw    $v0, 0x30($a1)         # (dead)
    lhu   $v0, 0($v1)            # the count
    lw    $t0, 0x34($a2)         # (read by no step)
    addiu $v0, $v0, 1
    lw    $t1, 0x38($a2)         # (read by no step)
    sh    $v0, 0($v1)
    lbu   $v0, 7($a0)            # the byte, into the count's register
    nop
    xori  $v0, $v0, 0x23
    addiu $t8, $t8, -1
    bne   $t8, $zero, 1b
    sb    $v0, 7($a0)            # slot
    jr    $ra
    nop

    handler_vector               # copied to 0x80000080

# The handler: v0, v1 and t8 logged; by the switch, the count moved on,
# the other half of its word moved on, the count's low byte stored over it
# again, the byte's word written, or the count's pointer moved; then the
# EPC ring.
    half_count_handler 4         # v0, v1 and t8 logged where each lands
    sw    $v0, 0x800($k0)
    sw    $v1, 0x804($k0)
    sw    $t8, 0x808($k0)
    half_count_switch 0x30
    beq   $t1, $zero, 4f
    nop
    lui   $t1, 0x0101
    ori   $t1, $t1, 0x0707
    sw    $t1, 0x28($k1)
4:  andi  $t1, $k0, 16
    beq   $t1, $zero, 5f
    nop
    xori  $t0, $t0, 2
    sw    $t0, 0x30($k1)
5:  half_count_handler_end

    .balign 4
passes:
    .word 41
rows:                            # start, precise, count's half, byte's offset, switch
    .word 0x19DE, 0, 0, 0x28, 0
    .word 0x7FF0, 1, 2, 0x2B, 1
    .word 0xFFC1, 0, 2, 0x28, 2
    .word 0x0101, 1, 0, 0x29, 4
    .word 0xFFF0, 1, 0, 0x28, 3
    .word 0x1234, 0, 2, 0x22, 8
    .word 0x4000, 1, 0, 0x23, 16
    .word 0xFFE1, 1, 0, 0x21, 4
    .word 0x7FC0, 0, 2, 0x20, 3
    .word 0x8001, 1, 2, 0x28, 17
    .word 0x2345, 1, 0, 0x2A, 8
    .word 0xFF80, 0, 0, 0x28, 9
