# The ring of interp_pgxp_ring_made_stores.S whose stored register is made
# again from the stack pointer after the six words, another address, and
# stored again on the first of them: the same store of two values on one
# word in each lap.
    .set MADE_MEET, 1
    .include "ring_made_stores.inc"
