# Three short loops on themselves as C compilers leave one around a 64-bit
# count: the high word less the borrow the delay slot's SLTIU gave, an OR
# of the count's low word and a constant of precise halves (whose kind
# turns with the count's low bits), a word copied, and the branch on the
# count. In the first, no step reads the OR's result before the slot
# writes it again; the second stores it before the branch, the third's
# slot steps it with an XORI: their OR's kind is read. 40 passes an
# entry each, from an outer loop that calls a leaf twice (no ring) and
# multiplies (no run of legs), 600 times. Timer 2 interrupts land among
# the entries; the handler logs each EPC as interp_block_irq's does and
# keeps a0 and v1 by entry at 0x80001000 and 0x80001400.
# After each entry the registers the loops leave and the stored word are
# stored by the outer count at 0x80111000, 0x80112400, 0x80113800 and
# 0x80114C00 on.
    .set UNREAD_STOP, 0
    .include "interp_pgxp_self_unread.inc"
