# A csmith program's loop that never ends, as blocks: a count g in a word
# set to 0 and tested, then for each g below the row's bound an inner loop
# on itself storing a halfword at t + 2 * (10 * g + j) for j below the
# row's count (g loaded again each pass), then g stepped through its word
# and tested (for good: the handler leaves the loop once the row's
# interrupts are counted). Each time round begins as the last began, the
# inner loop's passes more than a lap counted pass by pass may hold. For
# each row of a table (the halfword, the inner count, the bound) the loop
# runs, each row's registers then stored at 0x80110800 on, eight words a
# row. The handler copies the words at 0x80110000 on into a ring at
# 0x80111000 (word_ring_copy) and logs four registers where it lands (at
# 0x80110100 on).
    .include "legs_repeat.inc"
    legs_repeat_start
    addiu $a2, $s6, 0x40         # t
    legs_repeat_rows

row:
    lw    $t0, 0($s3)            # the halfword
    lw    $a3, 4($s3)            # the inner count
    lw    $t1, 8($s3)            # the bound
    move  $v1, $s6
    addiu $s2, $s2, 48
again:
    sw    $zero, 0x10($v1)
    lw    $v0, 0x10($v1)
    nop
    sltu  $v0, $v0, $t1
    beqz  $v0, again
    nop
each:
    move  $a0, $zero
inner:
    lw    $a1, 0x10($v1)
    nop
    sll   $v0, $a1, 2
    addu  $v0, $v0, $a1
    sll   $v0, $v0, 1
    addu  $v0, $v0, $a0
    sll   $v0, $v0, 1
    addu  $v0, $a2, $v0
    addiu $a0, $a0, 1
    sh    $t0, 0($v0)
    bne   $a0, $a3, inner
    nop
    lw    $v0, 0x10($v1)
    nop
    addiu $v0, $v0, 1
    sw    $v0, 0x10($v1)
    lw    $v0, 0x10($v1)
    nop
    sltu  $v0, $v0, $t1
    bnez  $v0, each
    nop
    b     again
    nop
done:
    legs_repeat_next 12, $v0, $v1, $a0, $a1, $a2, $a3, $t0, $t1

    .align 2
rows:
    .word 5, 10, 3
    .word 0x7FFF, 9, 2
    .word 0x8001, 10, 4
    .word 0xFFFF, 7, 5
    .word 0, 10, 3
rows_end:

    legs_repeat_handler $v0, $a0, $a1, $v1
    legs_repeat_row_end
    epc_ring_handler logs
