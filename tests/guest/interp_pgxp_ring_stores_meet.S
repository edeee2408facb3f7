# The ring of interp_pgxp_ring_fixed_stores.S over rows of one start (a
# loaded word's shadow) whose sum's pointer is one of the eight words,
# which its store meets before the register's, and a word of its own in
# turn, which each interrupt moves onto one of the eight words or off it:
# runs whose stores are apart again after runs whose stores met.
    .set  flip_sum, 1
    .include "ring_fixed_stores.inc"

    .align 2
rows:
    .word 0x00C0FFEE, 1, 0x80110070, 0x80110020
    .word 0x00C0FFEE, 1, 0x80110070, 0x80110030
    .word 0x00C0FFEE, 1, 0x80110070, 0x80110020
    .word 0x00C0FFEE, 1, 0x80110070, 0x80110030
    .word 0x00C0FFEE, 1, 0x80110070, 0x80110024
    .word 0x00C0FFEE, 1, 0x80110070, 0x80110030
rows_end:
