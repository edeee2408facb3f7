# A ring of two blocks as a csmith program's loop that never ends leaves
# them, register steps alone (no load nor store among them): the first
# tests a register no step writes and, in its branch's slot, ORs two the
# second sets; the second turns two registers by XOR (one by the row's
# mask, one of a LUI's and an ORI's halves by a loaded word's ORed), sums
# a third by the row's step (0 in some rows: only there do the laps come
# back as they began, every other lap) and sets the first's registers and
# a constant, going back to the first for good: the handler leaves the
# ring once the row's interrupts are counted. For each row of a table (the
# turned start, the mask, the sum's step, whether the mask comes from the
# table, from a stored word or as a LUI's) the ring runs, each row's
# registers then stored at 0x80110800 on, eight words a row. The handler
# copies the words at 0x80110000 on into a ring at 0x80111000
# (word_ring_copy) and logs four registers where it lands (at 0x80110100 on).
    .include "legs_repeat.inc"
    legs_repeat_start
    legs_repeat_rows $t5

row:
    lw    $s7, 0($s3)            # the start the mask turns
    lw    $t1, 4($s3)            # the mask
    lw    $t9, 8($s3)            # the sum's step
    lw    $t4, 12($s3)           # 0: the table's shadow, 1: a word's, 2: a LUI's mask
    legs_repeat_mask
    move  $t7, $t1
    ori   $t6, $t6, 0xBCC7       # the second turn: of a loaded word's shadow
    lui   $v1, 0x1234
    ori   $v1, $v1, 0xDA53       # the second turned register: a LUI's and an ORI's halves
    move  $t8, $zero             # the sum
    move  $t0, $zero
    move  $a3, $zero
    addiu $s2, $s2, 64
ring:
    bne   $t5, $zero, second     # for good: no step writes t5
    or    $a2, $t0, $a3
    b     done
    nop
second:
    xor   $s7, $s7, $t7
    xor   $v1, $v1, $t6
    addu  $t8, $t8, $t9          # moves on every lap where the step is not 0
    move  $t3, $s0
    li    $v0, 1
    move  $t0, $t7
    b     ring
    move  $a3, $t6
done:
    legs_repeat_next 16, $s7, $v1, $t8, $a2, $t0, $a3, $t3, $v0

    .align 2
rows:
    .word 0x12345678, 0x80000000, 0, 0
    .word 0x12345678, 0x80000000, 0, 1
    .word 0x0000F000, 0xFFFF0000, 0, 2
    .word 0x12340000, 0x00005800, 0, 0
    .word -9, 0x80000001, 3, 0
    .word 0x7FFFFFF4, 0x0000FFFF, 0, 1
    .word 0x00000800, 0x00010000, 0x10000, 2
    .word 0x105, 0x00000800, 0, 1
    .word 0x00001234, 0x00010000, 0, 0
    .word 0x00001234, 0x00010000, 0, 1
rows_end:

    legs_repeat_handler $s7, $v1, $t8, $a2
    legs_repeat_row_end
    epc_ring_handler logs
