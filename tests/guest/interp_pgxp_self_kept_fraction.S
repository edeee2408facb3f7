# interp_pgxp_self_kept's loops, the short one copying first the OR of the
# pass before ($t9), which the outer loop sets to a 32-bit value of precise
# halves before each entry. The handler gives $t6 (the AND's first source's
# copy, the OR's second) such a value or a shift's fraction (0x4301 >> 1:
# the value 0x2180, which the AND keeps at every count, and a scalar half
# above it) as its entry count's bit 0 says. After a fraction the OR leaves
# the empty shadow, so the copy's kind after the first pass is not the one
# the next pass leaves: an entry steady on the verdict the precise halves
# made would keep the copy's precise halves (and the scalar a 16-bit value
# gets of them). After each entry the AND, the OR, the count, the copy and
# the copy plus one (a sum, which reads its scalar) are stored by the outer
# count at 0x80111000, 0x80112400, 0x80113800, 0x80114C00 and 0x80116000 on.
    .include "interp_pgxp_self_kept_fraction.inc"
