# interp_pgxp_self_kept's loops, the outer one giving $t6 (the AND's first
# source's copy, the OR's second) one of four values by its count before
# each entry: a 32-bit value of precise halves, a 16-bit one, a word loaded
# with no shadow and zero, so that the short loop's entries take turns among
# four kinds, more than a block's two near verdicts hold. Timer 2 interrupts
# land among the entries; the handler turns $t6 as interp_pgxp_self_kept's
# does, then logs each EPC. After each entry the AND, the OR and the count
# are stored by the outer count at 0x80111000, 0x80112400 and 0x80113800 on.
    .set FOUR_KINDS, 1
    .include "interp_pgxp_self_kept.inc"
