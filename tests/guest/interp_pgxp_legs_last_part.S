# legs_last_store.inc's nest whose last pass goes the even way: the
# program's last store is a part's (an SWL), after a word's in the same leg.
    .set WAY_BIT, 2
    .include "legs_last_store.inc"
