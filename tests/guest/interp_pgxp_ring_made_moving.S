# The ring of interp_pgxp_ring_made_stores.S whose stored register is made
# from a register the lap steps: a new value every lap.
    .set MADE_MOVING, 1
    .include "ring_made_stores.inc"
