# The ring of interp_pgxp_ring_fixed_stores.S with the sum stored into
# the eight words: r0's store is the one fixed store of a lap's twelve.
    .set RING_FEW_FIXED, 1
    .include "ring_fixed_stores.inc"

    fixed_rows
