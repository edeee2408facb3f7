# A leaf called in turn from three sites, then from six (leaf_callers.inc).
    .set LEAF_REWRITE, 0
    .include "leaf_callers.inc"
