# Timer 2 interrupts landing in legs of a generated program's search loop
# (two registers, t2 and t4, each leg that writes them makes through steps
# that all reach its end), the loop left by its one way out after three
# outer passes and called 128 times for each row of a table of masks: each
# caller stores t2 and t4 as the loop's last writing leg left them (at
# 0x80111000 on, eight bytes a call, 0x400 a row). The inner loop ends
# while its count is still above -2, so that t4 leaves it of a kind other
# than the one it holds where an interrupt's return has the loop go on.
# The handler saves t2, t4 and s4 at each interrupt as a system's handler
# saves those it finds.
    .include "interp_pgxp_legs_left_start.inc"
# The masks, a row each (the top bit set, t9 = -1 aside, so that t4 stays
# at or above 0).
    .macro row mask, at
    li    $t9, \mask
    li    $s6, 128
    addiu $s5, $s2, 0x1000+\at
1:  jal   search
    nop
    sw    $t2, 0($s5)
    sw    $t4, 4($s5)
    addiu $s6, $s6, -1
    bnez  $s6, 1b
    addiu $s5, $s5, 8
    .endm
    row   0x80000000, 0
    row   0x8000FFFF, 0x400
    row   0xFFFF0000, 0x800
    row   0x80010000, 0xC00

    .set LEFT_PASSES, 3
    .set LEFT_BOUND, -2
    .include "interp_pgxp_legs_left_search.inc"
