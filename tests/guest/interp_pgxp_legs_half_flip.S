# Timer 2 interrupts landing in legs (no ring) that flip the top bit of a
# half kept in a halfword, as interp_pgxp_legs_half_turn's legs turn theirs
# but by an XORI of 0x8000: the half stored is of no precise half, as the
# load of it on the next pass finds it. Rows, handler, logs and words as
# interp_pgxp_legs_half_count's: each row's registers and words land at
# 0x80110800 on, eight words a row; the count's word is at 0x80110060; the
# handler logs the legs' registers at 0x80110C00 on, then each EPC as
# interp_block_irq's does.
    .set LEGS_HALF_TURN, 2
    .include "legs_half.inc"
