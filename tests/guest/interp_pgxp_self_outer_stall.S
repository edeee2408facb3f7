# interp_pgxp_self_outer_tail with the tail's load in its branch's delay
# slot and read by the outer loop's first step: the outer loop's first
# block, entered from the tail with that load's credit and from the loop's
# other way with another, keeps two recordings whose counts differ (the
# first step waits for the load from the tail alone). The tail's words
# summed in $t6 on each pass.
    .set TAIL, 1
    .set STALL, 1
    .include "interp_pgxp_self_outer.inc"
