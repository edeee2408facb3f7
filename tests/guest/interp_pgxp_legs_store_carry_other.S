# The loop of interp_pgxp_legs_store_carry on itself (its count kept
# there), a SW of $zero through another base before its load: $a3, loaded
# each pass from 0x80110018, which the handler points in turn at a word
# of its own and at the loop's word. While it points at the loop's word
# every pass writes it (its shadow the empty one) between the pass
# before's store and its load, which must ask the word's kind again. The
# handler logs the inner count and each EPC as
# interp_pgxp_legs_count_self's. Results at 0x80110000 on.
    .set OTHER_SB, 0
    .include "legs_store_carry_other.inc"
