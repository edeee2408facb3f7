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
    legs_repeat_ring_row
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

    legs_repeat_ring_rows

    legs_repeat_handler $s7, $v1, $t8, $a2
    legs_repeat_row_end
    epc_ring_handler logs
