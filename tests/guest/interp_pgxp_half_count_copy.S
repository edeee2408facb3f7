# A loop on itself as csmith leaves one around a 16-bit count kept in a
# global beside a word it clears through a pointer: it loads the count
# (LHU), zeroes the word at a0 (SW), subtracts 1, masks the count to 16
# bits and stores it back (SH), and copies a1, which no step writes, into
# a0 in the branch's slot, so that each pass but a call's first clears the
# word at a1. For each row of a table: the count's start (across 0x8000
# and 0, of precise halves or none), its half of its word, what the
# handler does and the word a0 starts on (a1's, or another). Timer 2
# interrupts land among the passes; the handler counts and logs them as
# interp_block_irq's does, logs a0 and a1 where each lands and, by the
# row's switch at 0x80110010, adds 0x40 to the count (bit 0), adds 1 to
# the other half of its word (bit 1), stores the count's low byte over it
# again (bit 2), moves a1 onto the other cleared word (bit 3), or stores a
# word of precise halves at 0x80110030 and moves a0 onto it (bit 4). The
# words are at 0x80110010..0x80110040, each row's results at 0x80110200 on.
    .set noreorder
    .set ROWS, 8
    .include "psx.inc"
    .include "half_counts.inc"
    half_count_start 6007
    lw    $t1, 4($s5)            # 1: precise halves
    lw    $t4, 8($s5)            # the count's half
    lw    $t6, 12($s5)           # the handler's switch
    lw    $t5, 16($s5)           # the word a0 starts on
    li    $t0, 0x5A5A
    sw    $t0, 0x20($s3)         # both halves of the count's word
    sh    $t0, 0x22($s3)
    li    $t0, 0x1234
    sw    $t0, 0x28($s3)         # the cleared words
    sw    $t0, 0x2C($s3)
    sw    $t0, 0x30($s3)
    sw    $t0, 0x34($s3)
    addu  $t5, $s3, $t5
    sw    $t5, 0x18($s3)
    addiu $t0, $s3, 0x20
    addu  $t0, $t0, $t4
    sw    $t0, 0x14($s3)         # the count's pointer
    half_count_set
call:
    la    $t8, passes
    lw    $t8, 0($t8)            # passes by call, from a word no store made (no shadow)
    jal   spin
    nop
    half_count_called
    lw    $t0, 0x20($s3)
    lw    $t1, 0x30($s3)
    sw    $t0, 0($s7)
    sw    $t1, 4($s7)
    sw    $a0, 8($s7)
    sw    $a1, 12($s7)
    addiu $s7, $s7, 16
    half_count_next 20

# The loop, its bases set as csmith's are: a1 the first cleared word, a0
# the row's, a2 the count's address; it ends t8 counts below the count it
# began from.
spin:
    addiu $a1, $s3, 0x28
    lw    $a0, 0x18($s3)
    lw    $a2, 0x14($s3)
    nop
    lhu   $t9, 0($a2)
    nop
    subu  $t9, $t9, $t8
    andi  $t9, $t9, 0xFFFF       # the count's end
1:
    lhu   $v0, 0($a2)            # the count
    sw    $zero, 0($a0)
    addiu $v0, $v0, -1
    andi  $v0, $v0, 0xFFFF
    sh    $v0, 0($a2)
    bne   $v0, $t9, 1b
    move  $a0, $a1               # slot: the cleared word's pointer copied
    jr    $ra
    nop

    handler_vector               # copied to 0x80000080

# The handler: a0 and a1 logged; by the switch, the count moved on, the
# other half of its word moved on, the count's low byte stored over it
# again, a1 moved onto the other cleared word, or a0 onto a word of
# precise halves; then the EPC ring.
    half_count_handler 4         # a0 and a1 logged where each lands
    sw    $a0, 0x800($k0)
    sw    $a1, 0x804($k0)
    half_count_switch 0x14
    beq   $t1, $zero, 4f
    nop
    xori  $a1, $a1, 4            # the copy's source moved
4:  andi  $t1, $k0, 16
    beq   $t1, $zero, 5f
    nop
    lui   $t1, 0x0101
    ori   $t1, $t1, 0x0707
    sw    $t1, 0x30($k1)
    addiu $a0, $k1, 0x30         # the copy's register moved
5:  half_count_handler_end

    .balign 4
passes:
    .word 600
rows:                            # start, precise, count's half, switch, a0's word
    .word 0x19DE, 0, 0, 0, 0x28
    .word 0x8010, 1, 2, 8, 0x34
    .word 0x0011, 0, 2, 16, 0x28
    .word 0x0101, 1, 0, 24, 0x30
    .word 0x7FF0, 1, 0, 9, 0x2C
    .word 0x1234, 0, 2, 10, 0x34
    .word 0x8005, 1, 0, 20, 0x28
    .word 0xFFE1, 1, 0, 28, 0x2C
