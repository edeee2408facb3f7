# Two blocks as a csmith program's loop that never ends leaves them: an
# inner loop on itself counts a byte down from the row's count, turns a
# register by XOR with a sign-extended byte each pass, sign-extends it by
# shifts of 24, XORs a constant into it and ORs that into a sum; the outer
# block sets the count again and goes back while a register no step writes
# holds (for good: the handler leaves the loop once the row's interrupts
# are counted). Where the count is odd the outer loop begins as it began
# only every other time round. For each row of a table (the turning byte's
# word, the constant, the count, the register's start, the sum's start) the
# loop runs, each row's registers then stored at 0x80110800 on, eight words
# a row. The handler copies the words at 0x80110000 on into a ring at
# 0x80111000 (word_ring_copy) and logs four registers where it lands (at
# 0x80110100 on).
    .include "legs_repeat.inc"
    legs_repeat_start
    legs_repeat_rows $t1

row:
    lw    $t0, 0($s3)            # the turning byte's word
    lw    $a2, 4($s3)            # the constant
    lw    $t3, 8($s3)            # the count
    lw    $a0, 12($s3)           # the register's start
    lw    $a1, 16($s3)           # the sum's start
    sw    $t0, 0x60($s6)
    lb    $a3, 0x60($s6)
    move  $v0, $t3
    addiu $s2, $s2, 48
inner:
    xor   $a0, $a0, $a3
    sll   $v1, $a0, 24
    sra   $v1, $v1, 24
    addiu $v0, $v0, -1
    xor   $v1, $v1, $a2
    andi  $v0, $v0, 0xff
    bnez  $v0, inner
    or    $a1, $a1, $v1
    bnez  $t1, inner
    move  $v0, $t3
done:
    legs_repeat_next 20, $v0, $v1, $a0, $a1, $a2, $a3, $t0, $t3

    .align 2
rows:
    .word 0x5A, -6142, 27, 0, 0
    .word 0xC3, -6142, 27, 0, 0x100
    .word 0x80, 0x7FFF, 9, 0x12, 0
    .word 0x7F, -1, 28, 0, 0
    .word 0x01, 0x8000, 5, 0x10000, 0x80000000
    .word 0xFF, -6142, 31, 0x7F, 0
rows_end:

    legs_repeat_handler $v0, $a0, $a1, $v1
    legs_repeat_row_end
    epc_ring_handler logs
