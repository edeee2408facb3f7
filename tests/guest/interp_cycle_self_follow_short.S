# A countdown on itself kept in 16 bits (an ADDIU and an ANDI of 0xFFFF,
# 30 passes) whose outer loop, its count kept in 16 bits too, sets it again
# from a `li` in the delay slot: both loops' kinds follow from their values,
# so the legs' verdict holds following them. Every 64th outer pass takes
# the countdown's start (20 to nearly 3000 passes) from the outer count
# instead, and each outer pass stores its count and an XOR of the counts
# into one pair of words: too few steps around the countdown for the legs'
# verdict to be worth asking again after it.
# Timer 2 interrupts land among the passes. The handler at 0x80000080
# copies the words at 0x80110000 on into a ring at 0x80111000
# (word_ring_copy), counts entries at 0x80000100 and logs each EPC in a
# ring at 0x80000200; the counts land at 0x80110000 on.
    .set SELF_FOLLOW_PAIRS, 0
    .include "cycle_self_follow.inc"
