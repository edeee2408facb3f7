# A nest of loops as C compilers make them (interp_cycle_self_leg.S's, 3000
# outer passes) around a countdown on itself (an ADDIU, an ANDI of its low
# half, a sum of a mask, a BNE and an AND into the outer count's sum in the
# delay slot) entered on every outer pass. The mask and the countdown's
# start are a row's of a table, the row changing every 256 outer passes
# (masks of 11, 8, 7 or 10 bits; starts 9, 12 or 15), and on every 64th pass
# the mask is a word with a precise shadow (0 at 0x801101F0, which the test
# seeds), picked with no branch so that the legs stay the same: the
# countdown meets the same kinds entry after entry and then others. After
# each countdown the sums and the count are stored by row at 0x80110300,
# 0x80110380 and 0x801103C0 on. Timer 2 interrupts land among the passes.
# The handler at 0x80000080 copies the words at 0x80110000 on into a ring
# at 0x80111000 (word_ring_copy), counts entries at 0x80000100 and logs
# each EPC in a ring at 0x80000200; the nest's sums land at 0x80110040 on.
    .set noreorder
    .include "psx.inc"
    .include "cycle_nest.inc"
    cycle_nest_start
    la    $t1, rows
    la    $t2, rows_end
    addiu $t3, $s3, 0x200
1:  lw    $t0, 0($t1)            # the rows (mask, unused, start) to 0x80110200 on
    addiu $t1, $t1, 4
    sw    $t0, 0($t3)
    bne   $t1, $t2, 1b
    addiu $t3, $t3, 4
    move  $t8, $zero
    li    $t7, -1
    li    $s4, 3000
outer:
    cycle_nest_copy_words
    andi  $t0, $s4, 0x700        # the row: 12 bytes each, eight rows
    srl   $t1, $t0, 8
    sll   $t0, $t1, 3
    sll   $t1, $t1, 2
    addu  $t0, $t0, $t1
    addu  $t0, $t0, $s3
    andi  $t2, $s4, 0x3F         # the mask's word: the row's, or on every 64th
    sltiu $t2, $t2, 1            # pass 0x801101F0 (with no branch: the same legs)
    subu  $t2, $zero, $t2
    addiu $t3, $t0, 0x200
    addiu $t4, $s3, 0x1F0
    subu  $t4, $t4, $t3
    and   $t4, $t4, $t2
    addu  $t3, $t3, $t4
    lw    $t9, 0($t3)            # the mask
    lw    $v0, 0x208($t0)        # the start
    andi  $t1, $t0, 0x7C
    addu  $t1, $t1, $s3
    move  $t5, $zero             # the masks' sum
down:
    addiu $v0, $v0, -1
    andi  $v0, $v0, 0xFFFF
    addu  $t5, $t5, $t9
    bne   $v0, $zero, down
    and   $t7, $t7, $s4          # delay slot
    sw    $t7, 0x300($t1)
    sw    $t5, 0x380($t1)
    sw    $v0, 0x3C0($t1)
    or    $t7, $t7, $s4
    cycle_nest_middle

    cycle_nest_end 1

rows:
    .word 0x000007FF, 0, 12
    .word 0x000007FF, 0, 9
    .word 0x000000FF, 0, 9
    .word 0x0000007F, 0, 15
    .word 0x000003F0, 0, 15
    .word 0x000007FF, 0, 12
    .word 0x000000FF, 0, 12
    .word 0x000007FF, 0, 9
rows_end:

    handler_vector               # copied to 0x80000080

handler:
    word_ring_copy 32            # the words as the interrupt found them
    epc_ring_handler logs
