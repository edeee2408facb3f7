# The ring of interp_pgxp_ring_repeat.S whose second block turns the first
# block's stored register by an XOR of -7 and swaps the registers it stores
# as a word and as a half, as csmith's rings do: no lap begins as the one
# before, each as the one two before, the swapped registers' kinds turning
# with them.
    .set RING_HASH, 0
    .set RING_TURN, 1
    .include "ring_repeat.inc"
