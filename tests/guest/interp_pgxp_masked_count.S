# Self-loops whose ADDIU moves the bits its ANDI keeps (interp_pgxp_masked_count.inc).
    .set MASK_KEEPS, 0
    .include "interp_pgxp_masked_count.inc"
