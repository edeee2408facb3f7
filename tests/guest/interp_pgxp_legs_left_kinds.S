# Timer 2 interrupts landing in legs of a generated program's search loop:
# three registers (t2, t4, s4) each leg that writes them makes through
# steps that all reach its end, from a value (a0) made from a count (v0)
# the leg steps past it and a bound (a3) the short leg after rewrites;
# those short legs only branch on t2. An inner loop of seven runs the count
# from the row's start down past its bound, an outer one runs it 6000
# times, for each row of a table of seeds (the mask t9, the count's start,
# a0's start), the loop called for each. The registers land at 0x80110800
# on, eight words a row, as the row ends; the handler saves t2, t4 and s4
# at each interrupt as a system's handler saves those it finds.
    .include "interp_pgxp_legs_left_start.inc"
# The seeds, a row each: the mask (its top bit set, t9 = -1 aside, so that
# t4 stays at or above 0), the count's start and a0's start (at a 16-bit
# line in the third row, past one in the fourth), made by constant steps
# as the generated program makes them.
    .macro row mask, start, a0start, at
    li    $t9, \mask
    li    $t5, \start
    li    $t6, \a0start
    jal   search
    nop
    sw    $t2, 0x800+\at($s2)
    sw    $t4, 0x804+\at($s2)
    sw    $s4, 0x808+\at($s2)
    sw    $a0, 0x80C+\at($s2)
    sw    $v0, 0x810+\at($s2)
    sw    $a3, 0x814+\at($s2)
    sw    $v1, 0x818+\at($s2)
    .endm
    row   0x80000000, 10, 10, 0
    row   0x8000FFFF, 22, 0, 32
    row   0xFFFF0000, 18, 0x7FFF, 64
    row   0x80010000, 6, 0x12345, 96

    .set LEFT_PASSES, 6000
    .set LEFT_BOUND, -14
    .include "interp_pgxp_legs_left_search.inc"
