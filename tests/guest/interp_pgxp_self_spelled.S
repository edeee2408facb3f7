# interp_pgxp_self_four_kinds's loops, the outer one also giving $ra one
# of the same four kinds by the count's next two bits before each entry:
# no step of the short loop names $ra, but the count's `addiu ..., -1`
# spells it in its immediate's rd bits. Its entries take sixteen kinds in
# turn, four in the registers the steps name. Timer 2 interrupts and the
# handler as interp_pgxp_self_four_kinds's; the same words stored.
    .set FOUR_KINDS, 1
    .set SPELLED, 1
    .include "interp_pgxp_self_kept.inc"
