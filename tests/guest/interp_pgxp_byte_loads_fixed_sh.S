# byte_loads_fixed.inc's loop storing the register's low half into a word
# of its own beside its SW.
    .set PART_STORE, 1
    .include "byte_loads_fixed.inc"
