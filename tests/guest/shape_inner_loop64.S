# shape_inner.inc with an inner loop of 64 passes.
    .set INNER, 64
    .include "shape_inner.inc"
fmt:
    .asciz "shape_inner_loop64: %08x %08x\n"
