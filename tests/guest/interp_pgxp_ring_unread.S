# The ring of ring_unread.inc, the shifted byte read by the shifts and the
# XOR alone.
    .set STORE_SHIFTED, 0
    .include "ring_unread.inc"
