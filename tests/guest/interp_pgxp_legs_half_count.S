# Timer 2 interrupts landing in legs (no ring) as csmith leaves a 16-bit
# count kept in a halfword: the first leg, a loop on itself of five passes,
# loads the half (LHU, through a base no step writes), counts it up by ADDIU
# and ANDI and stores it back with SH while it counts its passes down; the
# second counts the outer passes down and sets the inner count again in its
# branch's slot. For each row of a table (the count's start, across 0x8000
# and across 0xFFFF where the ADDIU leaves 16 bits, whether it is the upper
# or the lower half of its word, whether its word is one of precise halves
# (the count then the precise word's half), the
# outer passes and what the handler does) the legs run while the handler,
# by the row's switch at 0x80110104, does nothing (0), stores a word of a
# precise shadow over the count's word (1), stores the count's low byte over
# it again (2, the same value of another shadow), stores the count anew of
# no shadow (3) or of precise halves (4). Each row's registers and words land
# at 0x80110800 on, eight words a row; the count's word is at 0x80110060.
# The handler first logs the legs' registers at 0x80110C00 on, then each
# EPC as interp_block_irq's does.
    .set LEGS_HALF_TURN, 0
    .include "legs_half.inc"
