# A ring of two blocks as csmith's programs leave them, each lap as the lap
# before: the first resets a count (LI, ADDIU, ANDI), loads the word the
# second stores and a half, stores a register into that word and reads the
# handler's count of timer 2 interrupts (at 0x80000100), going on to the
# second until it has counted enough; the second loads a pointer, a half
# through it, stores a half and, in its branch's slot, another register
# into the word. For each row of a table (the stored registers' starts:
# a LUI's precise halves, a loaded word's shadow or the table's, 16-bit,
# a sign bit) the ring runs, each row's registers and words then stored
# at 0x80110800 on, eight words a row; the ring's words are at 0x80110000 on.
# The handler logs each EPC as interp_block_irq's does.
    .set RING_HASH, 0
    .include "ring_repeat.inc"
