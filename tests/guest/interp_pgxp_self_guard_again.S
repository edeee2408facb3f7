# The self-loop of interp_pgxp_self_again with its sum made a guard: the
# second word loaded is 7 (with no shadow, or precise halves when the
# handler turns it), the sum starts each entry at 0xFFC0 loaded from a word
# of no shadow, and an XOR of it with a constant takes a kind that turns as
# the sum passes 0xFFFF, ten passes into each entry's thirteen (a guard
# failing part-way through every run of the scalar rule). The handler turns
# $t6 between precise halves and no shadow as in that program, so that some
# entries meet the loop with kinds its scalar verdict holds for and others
# with kinds only its followed verdict does, runs of the two taking turns on
# the one block. After each entry the sum, the copies, the XOR's sum, W as
# loaded and the guard's XOR are stored by the outer count at 0x80111000,
# 0x80112400, 0x80116000, 0x80113800, 0x80114C00 and 0x80117400 on. The words are at 0x80110000 on (W at 0).
    .set SELF_GUARD, 1
    .include "interp_pgxp_self_again.inc"
