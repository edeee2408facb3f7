# A loop on itself as csmith leaves one that counts down a halfword and
# clears two words each pass: it zeroes three registers (one no step reads),
# loads the count (LHU), subtracts 1, masks it to 16 bits and stores it back
# (SH), storing the two zeroed registers and the count as words beside it
# (SW), and ends on the count, its register overwritten in the branch's
# slot. For each row of a table: the count's start (across 0x8000 and 0, of
# precise halves or none), its half of its word, and what the handler does.
# Timer 2 interrupts land among the passes; the handler counts and logs
# them as interp_block_irq's does, logs v0 and t8 where each lands and, by
# the row's switch at 0x80110010, adds 0x40 to the count (bit 0), adds 1 to
# the other half of its word (bit 1), stores the count's low byte over it
# again (bit 2), stores a word of precise halves over the first cleared word
# (bit 3), or copies the cleared words and the count's word to words of
# their own (bit 4), whose shadows the copies take. The words are at
# 0x80110010..0x80110040, each row's results at 0x80110200 on.
    .set noreorder
    .set ROWS, 10
    .include "psx.inc"
    .include "half_counts.inc"
    half_count_start 6007
    lw    $t1, 4($s5)            # 1: precise halves
    lw    $t4, 8($s5)            # the count's half
    lw    $t6, 12($s5)           # the handler's switch
    li    $t0, 0x5A5A
    sw    $t0, 0x20($s3)         # both halves of the count's word
    sh    $t0, 0x22($s3)
    li    $t0, 0x1234
    sw    $t0, 0x28($s3)         # the cleared words
    sw    $t0, 0x2C($s3)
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
    sw    $a3, 12($s7)
    addiu $s7, $s7, 16
    half_count_next 16

# The loop, its bases set as csmith's are: a1 the words' base, a2 the
# count's address; it ends t8 counts below the count it began from.
spin:
    move  $a1, $s3
    lw    $a2, 0x30($s3)
    lhu   $t9, 0($a2)
    nop
    subu  $t9, $t9, $t8
    andi  $t9, $t9, 0xFFFF       # the count's end
1:
    move  $a3, $zero             # (read by no step)
    lhu   $v0, 0($a2)            # the count
    move  $t2, $zero
    addiu $v0, $v0, -1
    move  $t3, $zero
    andi  $v0, $v0, 0xFFFF
    sw    $t2, 0x28($a1)
    sw    $t3, 0x2C($a1)
    sh    $v0, 0($a2)
    sw    $v0, 0x34($a1)         # the count as a word
    bne   $v0, $t9, 1b
    li    $v0, 24                # slot: the count's register overwritten
    jr    $ra
    nop

    handler_vector               # copied to 0x80000080

# The handler: v0 and t8 logged; by the switch, the count moved on, the
# other half of its word moved on, the count's low byte stored over it
# again, the first cleared word written, or the words copied out; then the
# EPC ring.
    half_count_handler 4         # v0 and t8 logged where each lands
    sw    $v0, 0x800($k0)
    sw    $t8, 0x804($k0)
    half_count_switch 0x30
    beq   $t1, $zero, 4f
    nop
    lui   $t1, 0x0101
    ori   $t1, $t1, 0x0707
    sw    $t1, 0x28($k1)
4:  andi  $t1, $k0, 16
    beq   $t1, $zero, 5f
    nop
    lw    $t1, 0x28($k1)         # copies whose shadows are the words'
    sw    $t1, 0x38($k1)
    lw    $t1, 0x2C($k1)
    sw    $t1, 0x3C($k1)
    lw    $t1, 0x34($k1)
    sw    $t1, 0x24($k1)
5:  half_count_handler_end

    .balign 4
passes:
    .word 600
rows:                            # start, precise, count's half, switch
    .word 0x19DE, 0, 0, 0
    .word 0x8010, 1, 2, 1
    .word 0x0011, 0, 2, 2
    .word 0x0101, 1, 0, 4
    .word 0x7FF0, 1, 0, 16
    .word 0x1234, 0, 2, 8
    .word 0x8005, 1, 0, 24
    .word 0xFFE1, 1, 0, 17
    .word 0x0020, 0, 2, 19
    .word 0x4000, 1, 2, 28
