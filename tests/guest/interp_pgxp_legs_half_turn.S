# Timer 2 interrupts landing in legs (no ring) that turn a half kept in a
# halfword, as interp_pgxp_legs_half_count's legs do but for the count: the
# first leg, a loop on itself of five passes, loads the half (LHU, through a
# base no step writes), turns it by an ADDIU of -0x8000 (a scalar past 16
# bits) and stores it back with SH while it counts its passes down; the
# second counts the outer passes down and sets the inner count again in its
# branch's slot. The
# scalar rule refuses such legs. Rows, handler, logs and words as
# interp_pgxp_legs_half_count's: each row's registers and words land at
# 0x80110800 on, eight words a row; the count's word is at 0x80110060; the
# handler logs the legs' registers at 0x80110C00 on, then each EPC as
# interp_block_irq's does.
    .set LEGS_HALF_TURN, 1
    .include "legs_half.inc"
