# The ring of interp_pgxp_ring_fixed_stores.inc, its register stored into
# eight words and r0: nine fixed stores of a lap's twelve.
    .include "interp_pgxp_ring_fixed_stores.inc"
