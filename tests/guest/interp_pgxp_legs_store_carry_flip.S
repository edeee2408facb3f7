# The loop of interp_pgxp_legs_store_carry whose inner pass flips the
# word's low bit (an XOR where that one ORs), under timer 2 interrupts:
# each pass stores another value of the same kind at the same address as
# the pass before. The handler logs the inner count and each EPC as
# interp_pgxp_legs_count_self's. Results at 0x80110000 on.
    .set CARRY_FLIP, 1
    .include "legs_store_carry.inc"
