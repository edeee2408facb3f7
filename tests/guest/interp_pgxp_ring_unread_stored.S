# The ring of ring_unread.inc storing the shifted byte, whose kind the
# store reads.
    .set STORE_SHIFTED, 1
    .include "ring_unread.inc"
