# Five blocks as a csmith program's loop that never ends leaves them, no
# ring, register steps alone (no load nor store among them): the top sets
# its registers afresh (a start copied from the row's, constants) and tests
# a sign made by SRA, AND, XOR, SLTU and sums; a test of the start against
# a bound goes on to the tail or to a block that steps the start down by 9
# and tests its sign as the top does, going round once more while the start
# stays above the bound; the tail trades the mask between two registers of
# the same value, one of a loaded word's shadow (so where the mask's own is
# another, the kinds come back only every other time round), turns the
# start in some rows (so the values do too), then goes back to the top
# while a register no step writes holds: for good, the handler leaving the
# loop once the row's interrupts are counted. Every step's kind is one its
# values decide, so the legs run on a verdict that follows them. For each
# row of a table (the start, the mask, the bound, whether the mask comes
# from the table, from a stored word or as a LUI's, and the start's turn)
# the loop runs, each row's registers then stored at 0x80110800 on, eight
# words a row. The handler copies the words at 0x80110000 on into a ring at
# 0x80111000 (word_ring_copy) and logs four registers where it lands (at
# 0x80110100 on).
    .include "legs_repeat.inc"
    legs_repeat_start
    legs_repeat_rows $t2

row:
    lw    $s7, 0($s3)            # the start
    lw    $t1, 4($s3)            # the mask
    lw    $t5, 8($s3)            # the bound
    lw    $t4, 12($s3)           # 0: the table's shadow, 1: a word's, 2: a LUI's mask; 0xF0: the start's turn
    andi  $t9, $t4, 0xF0         # the start's turn
    srl   $t9, $t9, 4
    andi  $t4, $t4, 0xF
    legs_repeat_mask
    addiu $s2, $s2, 64
top:
    move  $a1, $zero
    li    $t0, 9
    move  $a3, $zero
    move  $a2, $s7
sign:
    sra   $a0, $t0, 31
    and   $v1, $a0, $t1
    xor   $v1, $v1, $a3
    addiu $v1, $v1, -1
    sltu  $v0, $a2, $a1
    addu  $v0, $v0, $v1
    and   $v0, $v0, $a0
    bltz  $v0, sign
    slt   $v1, $a2, $t5
    bnez  $v1, tail
    move  $a1, $a2
down:
    xori  $t0, $a2, 9
    sra   $a0, $t0, 31
    sra   $a3, $a2, 31
    and   $v1, $a0, $t1
    addiu $a2, $a2, -9
    xor   $v1, $v1, $a3
    addiu $v1, $v1, -1
    sltu  $v0, $a2, $a1
    addu  $v0, $v0, $v1
    and   $v0, $v0, $a0
    bltz  $v0, sign
    slt   $v1, $a2, $t5
    beqz  $v1, down
    move  $a1, $a2
tail:
    move  $t7, $t1               # the mask's two registers trade places
    move  $t1, $t6
    move  $t6, $t7
    bnez  $t2, top
    xor   $s7, $s7, $t9          # the start turns each time round in some rows
done:
    legs_repeat_next 16, $v0, $v1, $a0, $a1, $a2, $a3, $t0, $t1

    .align 2
rows:
    .word -9, 0x80000000, -18, 0
    .word -9, 0x80000000, -18, 1
    .word -9, 0x80000000, -30, 2
    .word 0x12, 0x80000000, -18, 0x10
    .word -9, 0x80000001, -40, 0
    .word 0x7FFFFFF4, 0xFFFF0000, 0x7FFFFFE0, 1
    .word -0x7FF0, 0x80000000, -0x8000, 2
    .word 0x105, 0x80000000, 0xE0, 0x31
rows_end:

    legs_repeat_handler $v0, $a0, $a3, $t1
    legs_repeat_row_end
    epc_ring_handler logs
