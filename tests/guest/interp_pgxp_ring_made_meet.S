# The ring of interp_pgxp_ring_made_stores.S with another register made from
# the stack pointer stored on the first of the six words after them: two
# values on one word in each lap.
    .set MADE_MEET, 1
    .include "ring_made_stores.inc"
