# legs_last_store.inc's nest whose last pass goes the odd way: the
# program's last store is a word's, after a part's in the same leg.
    .set WAY_BIT, 1
    .include "legs_last_store.inc"
