# A short loop on itself as csmith leaves one (a countdown masked to 16
# bits, its decrement in the branch's delay slot), entered 26 passes at a
# time from an outer loop with no call (two word loads and a halfword load
# from RAM, the count set after them; the words loaded and the count the
# loop left summed on the way back), 3000 times: the outer loop's blocks
# and the loop on itself make a cycle of legs. Timer 2 interrupts land now
# and then; the handler turns the halfword loaded between precise halves
# and no shadow (the same value) and logs each EPC as interp_block_irq's
# does. The words are at 0x80110000 on; the sums in $t7, $t8 and $t9.
    .set TAIL, 0
    .include "interp_pgxp_self_outer.inc"
