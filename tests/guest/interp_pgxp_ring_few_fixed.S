# The ring of interp_pgxp_ring_fixed_stores.S with the sum stored into
# the eight words: r0's store is the one fixed store of a lap's twelve.
    .set RING_FEW_FIXED, 1
    .include "ring_fixed_stores.inc"

    .align 2
rows:
    .word 0, 2, 0x80110070, 0x80110030
    .word 0x00C0FFEE, 1, 0x80110070, 0x80110030
    .word 0x00007FFE, 0, 0x80110070, 0x80110030
    .word 0, 2, 0x80110070, 0x80110020
    .word 0x00001234, 1, 0x80110070, 0x80110020
    .word 0xFFFFFFFE, 0, 0x80110070, 0x80110030
rows_end:
