# Timer 2 interrupts landing in a self-loop whose kinds of two registers
# only later steps into them read in each pass (a half of a count the
# outer loop writes, sign-extended, scaled and summed with a count and a
# base, and a compare of the count the pass stores), as a generated
# program's loop over a table of pairs does: for each row of a table of
# seeds (the half's start and end, the base, the two values stored), an
# outer loop steps the half, and for each value the loop runs the count
# from 0 to 10, storing two values at the base plus the sum. One row's
# stores meet the count's and the half's words on one pass of each run;
# another's sums begin to carry out of the low halves part-way. The two registers and the
# loaded count land at 0x80110800 on, four words a row, as the row ends;
# the handler saves the three at each interrupt as a system's handler
# saves those it finds.
    .set SELF_HELD, 0
    .set SELF_EXIT, 0
    .set IRQ_AT, 3001
    .include "interp_pgxp_self_dead.inc"
