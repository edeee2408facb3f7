# The loop of interp_pgxp_follow_short.S with a step more, a sum of a
# register no step writes and one of no kind whose low half moves by 0x1000
# each pass (ADDIU), stored at 0x8011002C: the kept register is set before
# each entry to 0x00127FF0 of precise halves (whose sum's halves are
# precise where its low halves do not carry) or to a word of no shadow, by
# bit 1 of the outer count (none first), so that runs on every other pair
# of entries follow the sum and the others do not. After each entry the
# sum is stored by the outer count at 0x80115800 on too.
    .set FOLLOW_MARKS, 1
    .include "interp_pgxp_follow_short.inc"
