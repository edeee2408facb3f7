# A self-loop as C compilers leave a store to t[g][j] = x with g reloaded on
# every pass: the SH's address a LUI base plus 2 * (10 * g + j), its last
# sum left for the next pass to write before it reads it, x the base (of
# its kind). In the first lap of each round the table lies apart from g's
# word; in the second it lies so that t[1][4] is g's low half, which the
# store makes 0xE4 part-way through the row (the passes after it reload g,
# of the store's shadow, and store far past the table).
# Each run's last sum and g are stored after the loop. Timer 2 interrupts land
# among the passes; the handler logs each EPC in a ring at 0x80000200.
# g's word is at 0x80110100, the tables at 0x801100E4 and 0x80110140, the
# last run's sums at 0x80110180, each run's g at 0x80110400 and its sum at
# 0x80111400.
    .include "interp_block_steady_row.inc"
