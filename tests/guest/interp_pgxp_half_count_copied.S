# A loop on itself as csmith leaves a main loop that counts a halfword down
# and copies a word onto itself: each pass loads the count (LHU), loads a
# word through a base no step writes (LW), subtracts 1, masks the count to
# 16 bits and stores it back (SH), loads bytes and words over the count's
# register that no step reads but the branch, which goes on until the
# handler's word turns nonzero, and stores the loaded word through another
# base no step writes (SW, in the branch's slot): no store of the LW's own
# base and offset. For each row of a table: the count's start (across
# 0x8000 and 0, of precise halves or none), its half of its word, the words
# the LW's and the SW's bases reach (one word, the other, or the count's),
# and what the handler does. Timer 2 interrupts land among the
# passes; the handler counts and logs them as interp_block_irq's does, logs
# v0 and a1 where each lands, ends the loop's call (its word at 0x80110018)
# and, by the row's switch at 0x80110010, adds 0x40 to the count (bit 0),
# adds 1 to the other half of its word (bit 1), stores the count's low byte
# over it again (bit 2), stores a word of precise halves over the copied
# word (bit 3), or copies the copied word to the other word (bit 4), whose
# shadow the copy takes. The words are at 0x80110010..0x80110040, each
# row's results at 0x80110200 on.
    .set noreorder
    .set ROWS, 12
    .include "psx.inc"
    .include "half_counts.inc"
    half_count_start 6007
    lw    $t1, 4($s5)            # 1: precise halves
    lw    $t4, 8($s5)            # the count's half
    lw    $t6, 12($s5)           # the handler's switch
    lw    $t5, 16($s5)           # the LW's word
    lw    $t7, 20($s5)           # the SW's word
    li    $t0, 0x5A5A
    sw    $t0, 0x20($s3)         # both halves of the count's word
    sh    $t0, 0x22($s3)
    li    $t0, 0x1234
    sw    $t0, 0x28($s3)         # the copied word
    lui   $t0, 0x0056
    ori   $t0, $t0, 0x0078
    sw    $t0, 0x2C($s3)         # the other word
    addu  $t0, $s3, $t5
    sw    $t0, 0x30($s3)         # the LW's base
    addu  $t0, $s3, $t7
    sw    $t0, 0x34($s3)         # the SW's base
    addiu $t0, $s3, 0x20
    addu  $t0, $t0, $t4
    sw    $t0, 0x38($s3)         # the count's pointer
    half_count_set
    li    $s1, 4                 # calls of the loop by row
call:
    sw    $zero, 0x18($s3)       # the handler's word cleared
    jal   spin
    nop
    half_count_called
    lw    $t0, 0x20($s3)
    lw    $t1, 0x28($s3)
    lw    $t3, 0x2C($s3)
    sw    $t0, 0($s7)
    sw    $t1, 4($s7)
    sw    $t3, 8($s7)
    sw    $a1, 12($s7)
    addiu $s7, $s7, 16
    half_count_next 24

# The loop, its bases set as csmith's are: t0 the LW's, t1 the SW's, a0 the
# count's; it ends once an interrupt has landed.
spin:
    lw    $t0, 0x30($s3)
    lw    $t1, 0x34($s3)
    lw    $a0, 0x38($s3)
    move  $a3, $s3
1:
    lhu   $v0, 0($a0)            # the count
    lw    $a1, 0($t0)            # the copied word
    addiu $v0, $v0, -1
    andi  $v0, $v0, 0xFFFF
    sh    $v0, 0($a0)
    lbu   $v0, 0x10($a3)         # (read by no step)
    lw    $v0, 0x3C($a3)
    lbu   $v0, 0x10($a3)
    lw    $v0, 0x18($a3)         # the handler's word: 0 until an interrupt lands
    beq   $v0, $zero, 1b
    sw    $a1, 0($t1)            # slot: the copy, through another base
    jr    $ra
    nop

    handler_vector               # copied to 0x80000080

# The handler: v0 and a1 logged; by the switch, the count moved on, the
# other half of its word moved on, the count's low byte stored over it
# again, the copied word written, or copied out; then the EPC ring.
    half_count_handler 4         # v0 and a1 logged where each lands
    sw    $v0, 0x800($k0)
    sw    $a1, 0x804($k0)
    sw    $k1, 0x18($k1)         # the loop's end
    half_count_switch 0x38
    beq   $t1, $zero, 4f
    nop
    lui   $t1, 0x0101
    ori   $t1, $t1, 0x0707
    sw    $t1, 0x28($k1)
4:  andi  $t1, $k0, 16
    beq   $t1, $zero, 5f
    nop
    lw    $t1, 0x28($k1)         # a copy whose shadow is the word's
    sw    $t1, 0x2C($k1)
5:  half_count_handler_end

    .balign 4
rows:                            # start, precise, count's half, switch, LW's word, SW's word
    .word 0x19DE, 0, 0, 0, 0x28, 0x28
    .word 0x8010, 1, 2, 1, 0x28, 0x28
    .word 0x0011, 0, 2, 2, 0x28, 0x2C
    .word 0x0101, 1, 0, 4, 0x2C, 0x28
    .word 0x7FF0, 1, 0, 8, 0x20, 0x2C
    .word 0x1234, 0, 2, 16, 0x20, 0x28
    .word 0x8005, 1, 0, 9, 0x2C, 0x2C
    .word 0xFFE1, 1, 0, 17, 0x20, 0x28
    .word 0x0020, 0, 2, 3, 0x20, 0x2C
    .word 0x4000, 1, 2, 24, 0x28, 0x28
    .word 0x3005, 1, 0, 8, 0x28, 0x20
    .word 0x0777, 0, 2, 1, 0x2C, 0x20
