# Self-loops whose ADDIU leaves the bits its ANDI keeps (interp_pgxp_masked_count.inc).
    .set MASK_KEEPS, 1
    .include "interp_pgxp_masked_count.inc"
