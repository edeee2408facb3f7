# The loops of interp_pgxp_self_outer, the outer one with a tail every
# fourth time round that loads a word into a register of its own before
# going back: the outer loop's first block is entered with the load's credit
# in one register or the other in turn, so it keeps two recordings, and
# its run of legs is asked from each. The tail's words summed in $t6.
    .set TAIL, 1
    .include "interp_pgxp_self_outer.inc"
