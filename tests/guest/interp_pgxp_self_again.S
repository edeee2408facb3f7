# A short loop on itself as csmith leaves one (a countdown masked to 16
# bits, an XORI turning a register stored on every pass, an XOR of a
# register no step writes and its copy, two word loads, the second's value
# summed and copied on the pass after), entered 13 passes at a time from an
# outer loop that calls a leaf twice (its return goes two ways: no ring),
# 1200 times. Timer 2 interrupts land among the entries; the handler gives
# $t6 (the XOR's other source) the same value with precise halves or with
# no shadow as its entry count's bit 2 says, and where it lands outside the
# loop, turns the two words loaded between precise halves and no shadow
# (the same values), then logs each EPC as interp_block_irq's does. After
# each entry the sum, the copies, the XOR's sum and W as loaded are stored
# by the outer count at 0x80111000, 0x80112400, 0x80116000, 0x80113800 and
# 0x80114C00 on. The words are at 0x80110000 on (W at 0).
    .include "interp_pgxp_self_again.inc"
