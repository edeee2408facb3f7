# interp_pgxp_half_count_copy's loop with the copy's source turned each
# pass: a1 moves between a word of its own and one of no shadow the pass
# loads (LW) and copies to a word of its own, so that every other pass
# stores over the loaded word, through a0, the same value of precise
# halves. For each row of a table: the count's start (across 0x8000 and 0,
# of precise halves or none), its half of its word and what the handler
# does. Timer 2 interrupts land among the passes; the handler counts and
# logs them as interp_block_irq's does, logs the loaded register, a1 and
# the copy where each lands, stores the loaded word again of no shadow
# and, by the row's switch at 0x80110010, adds 0x40 to the count (bit 0),
# adds 1 to the other half of its word (bit 1) or stores the count's low
# byte over it again (bit 2). The words are at 0x80110010..0x80110040,
# each row's results at 0x80110200 on.
    .set noreorder
    .set ROWS, 6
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
    sw    $t0, 0x28($s3)         # the other word stored
    la    $t0, same
    lw    $t0, 0($t0)            # (a word no store made: no shadow)
    nop
    sw    $t0, 0x3C($s3)         # the loaded word, of none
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
    lw    $t1, 0x38($s3)
    sw    $t0, 0($s7)
    sw    $t1, 4($s7)
    sw    $t2, 8($s7)
    sw    $a1, 12($s7)
    addiu $s7, $s7, 16
    half_count_next 16

# The loop: a1 and a0 on the other word, a2 the count's address, t5 the
# loaded word's value of precise halves; it ends t8 counts below the count
# it began from.
spin:
    addiu $a1, $s3, 0x28
    move  $a0, $a1
    lui   $t5, 0x0101
    ori   $t5, $t5, 0x0707
    lw    $a2, 0x14($s3)
    nop
    lhu   $t9, 0($a2)
    nop
    subu  $t9, $t9, $t8
    andi  $t9, $t9, 0xFFFF       # the count's end
1:
    lhu   $v0, 0($a2)            # the count
    lw    $t2, 0x3C($s3)         # the word every other pass stores
    sw    $t5, 0($a0)
    addiu $v0, $v0, -1
    andi  $v0, $v0, 0xFFFF
    sh    $v0, 0($a2)
    sw    $t2, 0x38($s3)         # what the load read
    xori  $a1, $a1, 0x14         # the copy's source turned
    bne   $v0, $t9, 1b
    move  $a0, $a1               # slot: the stored word's pointer copied
    jr    $ra
    nop

    handler_vector               # copied to 0x80000080

# The handler: t2, a1 and the copy logged, the loaded word stored again
# of no shadow; by the switch, the count moved on, the other half of its
# word moved on or the count's low byte stored over it again; then the
# EPC ring.
    half_count_handler 4         # t2, a1 and the copy logged where each lands
    sw    $t2, 0x800($k0)
    sw    $a1, 0x804($k0)
    lw    $t1, 0x38($k1)
    nop
    sw    $t1, 0x808($k0)
    la    $t1, same
    lw    $t1, 0($t1)
    nop
    sw    $t1, 0x3C($k1)
    half_count_switch 0x14
    half_count_handler_end

    .balign 4
passes:
    .word 600
same:
    .word 0x01010707
rows:                            # start, precise, count's half, switch
    .word 0x19DE, 0, 0, 0
    .word 0x8010, 1, 2, 1
    .word 0x0011, 0, 2, 2
    .word 0x0101, 1, 0, 4
    .word 0x7FF0, 1, 0, 3
    .word 0xFFE1, 1, 0, 5
