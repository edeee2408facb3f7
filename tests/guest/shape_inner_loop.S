# shape_inner.inc with an inner loop of 4 passes.
    .set INNER, 4
    .include "shape_inner.inc"
fmt:
    .asciz "shape_inner_loop: %08x %08x\n"
