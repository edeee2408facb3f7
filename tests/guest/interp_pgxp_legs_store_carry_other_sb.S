# interp_pgxp_legs_store_carry_other with an SB of $zero in place of its
# SW through $a3: while $a3 points at the loop's word every pass writes a
# byte of it between the pass before's store and its load, which must ask
# the word's kind again. The handler logs the inner count and each EPC as
# interp_pgxp_legs_count_self's. Results at 0x80110000 on.
    .set OTHER_SB, 1
    .include "legs_store_carry_other.inc"
