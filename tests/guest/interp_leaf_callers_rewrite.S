# leaf_callers.inc storing into a caller's code every sixteenth pass.
    .set LEAF_REWRITE, 1
    .include "leaf_callers.inc"
