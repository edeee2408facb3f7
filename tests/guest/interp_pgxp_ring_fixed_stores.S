# A ring of four legs as csmith's 64-bit countdowns leave them: the first
# loads a pointer and the two words of a count through it, masks them,
# works out the borrow, stores the count back through the pointer loaded
# again, its low word one down, and a sum of it and a LUI through another
# loaded pointer (registers the lap writes), then a register no step of
# the lap writes into eight words and r0 through another base; the second
# takes the count down in registers, the third leaves the ring where it
# reaches 0, the fourth reads the handler's count of timer 2 interrupts
# (at 0x80000100), going on to the branch back alone until it is eight
# past the one the row began at. For each row of a table (the stored
# register's start: a LUI's precise halves, a loaded word's shadow or the
# table's, 16-bit; the sum's pointer: a word of its own, or one of the
# eight, which its store then meets before the register's store) the ring
# runs, each row's registers and words then stored at 0x80110800 on,
# sixteen words a row; the ring's words are at 0x80110010 on. The handler
# logs the words of the meeting and of the sum as it finds them, then each
# EPC as interp_block_irq's does.
    .include "ring_fixed_stores.inc"

    fixed_rows
