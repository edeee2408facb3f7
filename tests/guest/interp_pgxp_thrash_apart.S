# Timer 2 interrupts landing in a loop larger than the instruction cache
# (every block misses, so its blocks run on in linked runs, their kinds
# asked afresh) whose CPU-mode scalars go past 32 bits: accumulators with
# no precise half (a sum whose low halves carry) and with both (sums of
# upper halves alone), and fractions (shifts right of values with low bits
# set), summed with and subtracted from each other, from themselves and
# from registers of kinds their values decide, in either order; met by
# every bitwise step; shifted by constants and by registers' amounts (16
# among them); stored as words and halves and loaded back; read by a leaf
# the segments call. The handler logs each EPC as interp_block_irq's
# does; the words are at 0x80110000 on.
    .set APART_SEGMENTS, 56
    .include "thrash_apart.inc"
