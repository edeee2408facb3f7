# A loop on itself as csmith leaves one inside an outer loop: a count kept
# in a word (LW, ADDIU, BGEZ, SW in its slot), two pointers loaded from
# words, an AND of a word loaded through one stored back there, a zero
# stored through the other, kept registers stored and stored over, a byte
# load, entered 1500 times from an outer loop that calls a leaf twice (its
# return goes two ways: no ring) with the count at 2 (three
# passes), every 64th entry at 40. The words it loads hold precise halves
# or no shadow as the outer count's bit 5 says, and the handler, where
# timer 2 lands outside the loop, turns the word loaded through the first
# pointer to 0x00F00F0F of one or the other in turn, then logs each EPC as
# interp_block_irq's does. After each entry $v0, $a0 and $t8 (what the
# pass loaded through the pointer) are stored by the outer count at
# 0x80111000, 0x80112800 and 0x80114000 on. The words are at 0x80110000 on.
    .set FOLLOW_MARKS, 0
    .include "interp_pgxp_follow_short.inc"
