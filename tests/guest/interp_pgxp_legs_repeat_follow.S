# Five blocks as a csmith program's loop of register steps leaves them, no
# ring, and no load among them: a load's credit would differ from the one
# the handler leaves, so each interrupt would make the blocks' entries anew
# and the loop would run as linked blocks, not as legs. The top sets its
# registers afresh (a start, constants) and tests a sign made by SRA, AND,
# XOR, SLTU and sums; two blocks sign-extend a byte by 24-bit shifts and
# compare it, going on to the next test or out to the tail; one steps the
# byte down by 3 and tests its sign as the top does (going back to the
# second block while the byte stays above -14); the tail stores the byte,
# turns the start in some rows (so the loop comes back as it began only
# every other time, a lap going down once more than the one before) and
# trades the mask between two registers of the same value, one of a loaded
# word's shadow (so where the mask's own is another, the kinds come back
# only every other time round), then goes back to the top for good: the
# handler leaves the loop once the row's interrupts are counted. Every
# step's kind is one its values decide, so the loop's legs run on a verdict
# that follows them. For each row of a table (the start, the mask, the byte
# word, whether the mask comes from the table, from a stored word or as a
# LUI's, and the start's turn) the loop runs, each row's registers then
# stored at 0x80110800 on, eight words a row. The handler copies the words
# at 0x80110000 on into a ring at 0x80111000 (word_ring_copy), logs four
# registers where it lands (at 0x80110100 on) and, on every other
# interrupt, gives the mask a LUI's shadow or a loaded word's in place of
# the one it had, and stores the byte word again from a register of its own.
    .include "legs_repeat.inc"
    legs_repeat_start
    legs_repeat_rows

row:
    lw    $s7, 0($s3)            # the start
    lw    $t1, 4($s3)            # the mask
    lw    $t3, 8($s3)            # the byte word
    lw    $t4, 12($s3)           # 0: the table's shadow, 1: a word's, 2: a LUI's mask; 0xF0: the start's turn
    andi  $t9, $t4, 0xF0         # the start's turn
    srl   $t9, $t9, 4
    andi  $t4, $t4, 0xF
    move  $t8, $zero
    sw    $t3, 0x40($s6)
    legs_repeat_mask
    addiu $s2, $s2, 64
    move  $v1, $zero
top:
    li    $a3, 3
    move  $a2, $zero
    xor   $a1, $s7, $t8
    sra   $t0, $a3, 31
    and   $a0, $t0, $t1
sign:
    xor   $a0, $a0, $a2
    sltu  $v0, $a1, $v1
    addiu $a0, $a0, -1
    addu  $v0, $v0, $a0
    and   $v0, $v0, $t0
    bltz  $v0, sign
    and   $a0, $t0, $t1
    sll   $v1, $a1, 24
    sra   $v1, $v1, 24
    slti  $v0, $v1, -13
    bnez  $v0, tail
    xori  $a3, $v1, 3
down:
    sra   $t0, $a3, 31
    sra   $a2, $v1, 31
    and   $a0, $t0, $t1
    addiu $a1, $v1, -3
    xor   $a0, $a0, $a2
    sltu  $v0, $a1, $v1
    addiu $a0, $a0, -1
    addu  $v0, $v0, $a0
    and   $v0, $v0, $t0
    bltz  $v0, sign
    and   $a0, $t0, $t1
    sll   $v1, $a1, 24
    sra   $v1, $v1, 24
    slti  $v0, $v1, -13
    beqz  $v0, down
    xori  $a3, $v1, 3
tail:
    sw    $a1, 0x70($s6)
    xor   $t8, $t8, $t9          # the start turns each time round in some rows
    move  $t7, $t1               # the mask's two registers trade places
    move  $t1, $t6
    move  $t6, $t7
    b     top
    move  $v1, $zero
done:
    lbu   $v0, 0x41($s6)         # a byte of the word the handler stores
    nop
    legs_repeat_next 16, $v0, $a0, $a1, $a2, $a3, $t0, $t1, $t8

    .align 2
rows:
    .word 0, 0x80000000, 0x1234A5C3, 2
    .word 0, 0x80000000, 0x00008000, 1
    .word 0, 0x80000000, 0x00008000, 0x31
    .word 0x105, 0x80000000, 0x7FFF00FF, 0
    .word -3, 0x80000001, 0x00000000, 0
    .word 0x7FFFFFF4, 0xFFFF0000, 0xFFFF0001, 1
    .word 6, 0x80000000, 0x00010000, 2
    .word 0x105, 0x80000000, 0x7FFF00FF, 0x12
rows_end:

    legs_repeat_handler $v0, $a0, $a3, $t0
    lw    $k0, 0x40($k1)         # the byte word stored again, of the handler's shadow
    nop
    addiu $k0, $k0, 0
    sw    $k0, 0x40($k1)
    legs_repeat_row_end
    lw    $k0, 0x100($k1)
    nop
    andi  $k0, $k0, 3
    beq   $k0, $zero, reload
    addiu $k0, $k0, -2
    bne   $k0, $zero, logs
    nop
    bne   $t1, $k1, logs         # only a mask of the LUI's value takes its shadow
    nop
    b     logs
    lui   $t1, 0x8000
reload:
    lui   $k1, 0x8011
    lw    $k0, 0x60($k1)
    nop
    bne   $k0, $t1, logs         # only a mask of the stored word's value takes its shadow
    nop
    lw    $t1, 0x60($k1)
    epc_ring_handler logs
