# leaf_callers.inc storing into the leaf's code every sixteenth pass.
    .set LEAF_REWRITE, 2
    .include "leaf_callers.inc"
