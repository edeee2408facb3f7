# interp_pgxp_self_kept_fraction's loops, the outer one giving $t6 a
# shift's fraction before each of its first 600 entries and a 32-bit value
# of precise halves before each of the rest: every early entry meets kinds
# other than those the verdict the one before held (its first pass turns
# them), every late one the same kinds. The handler still gives $t6 either
# as its entry count's bit 0 says. The same words are stored by the outer
# count at 0x80111000, 0x80112400, 0x80113800, 0x80114C00 and 0x80116000 on.
    .set LATE, 1
    .include "interp_pgxp_self_kept_fraction.inc"
