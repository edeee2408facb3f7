# The ring of interp_pgxp_ring_repeat.S whose second block hashes as
# csmith's programs do: an XOR and an AND of the row's registers, shifted
# left by 3 less itself, then narrowed to 16 bits by SLL and SRA 16, and
# stored; in rows where the AND leaves 0 the shifts are of 0. Each lap
# repeats the one before. The row's hash is the eighth word of its row.
    .set RING_HASH, 1
    .include "ring_repeat.inc"
