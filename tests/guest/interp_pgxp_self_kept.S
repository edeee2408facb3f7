# A short loop on itself with no loads as csmith leaves one (an AND of a
# count stepped down to a constant, an OR in its slot of a register no step
# writes), entered 13 passes at a time from an outer loop that calls a leaf
# twice (its return goes two ways: no ring) and multiplies (a unit step: no
# run of legs), 1200 times. Timer 2 interrupts land among the entries; the
# handler gives $t6 (the AND's first source's copy, the OR's second) a
# 32-bit value of precise halves or a 16-bit one as its entry count's bit 0
# says, so that entries meet kinds other than those of the verdict the one
# before held, then logs each EPC as interp_block_irq's does. After each
# entry the AND, the OR and the count are stored by the outer count at
# 0x80111000, 0x80112400 and 0x80113800 on.
    .set FOUR_KINDS, 0
    .include "interp_pgxp_self_kept.inc"
