# The loop of interp_pgxp_legs_count_self whose inner pass loads the word
# its pass before stored, through a pointer it loads again each pass, under
# timer 2 interrupts whose handler clears that word (its shadow the empty
# one): a run after the handler meets the word of another kind than its
# last store left. The handler logs the inner count and each EPC as
# interp_pgxp_legs_count_self's. Results at 0x80110000 on.
    .set CARRY_FLIP, 0
    .include "legs_store_carry.inc"
