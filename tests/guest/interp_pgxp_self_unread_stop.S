# A short loop on itself as C compilers leave one around a 64-bit count
# (interp_pgxp_self_unread_or's first): the high word less the borrow the
# delay slot's SLTIU gave, an OR of the count's low word and a constant of
# precise halves whose kind turns with the count's low bits and which no
# step reads before the slot writes it again, then a pointer loaded from a
# fixed word, a load through it no step reads, a word copied and the
# branch on the count. 40 passes an entry, from an outer loop that calls
# a leaf twice (no ring) and multiplies (no run of legs), 600 times. Timer
# 2's handler turns the pointer odd: the load through it, between the OR
# and the slot, raises address errors whose handler keeps a0 and v1 by
# entry at 0x80001000 and 0x80001400 (the OR's kind as the pass left it),
# aligns the pointer again on the third and returns past the load. Both
# handlers log each EPC as interp_block_irq's does. After each entry the
# registers the loop leaves and the pointer are stored by the outer count
# at 0x80111000, 0x80112400, 0x80113800 and 0x80114C00 on.
    .set UNREAD_STOP, 1
    .include "interp_pgxp_self_unread.inc"
