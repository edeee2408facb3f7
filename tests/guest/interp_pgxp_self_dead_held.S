# Timer 2 interrupts landing in a self-loop whose kinds of four
# registers only later steps into them read in each pass, as in
# interp_pgxp_self_dead_kinds: the count's word is read into two
# registers no later step of the pass writes, and the pass then stores
# the next count there, with no load of that word past the store (the
# loop's compare reads the stored register). A second half's register,
# summed with the first into a fourth, is then written from the count and
# stored. For each row of a table of seeds (the half's start and end, the
# base, the two values stored) an outer loop steps the half, and for each
# value the loop runs the count from 0 to 10. Three registers land beside
# the half's word as the loop leaves them, and at 0x80110800 on, four
# words a row, as the row ends; the handler saves three at each interrupt
# as a system's handler saves those it finds.
    .set SELF_HELD, 1
    .set SELF_EXIT, 0
    .set IRQ_AT, 3001
    .include "interp_pgxp_self_dead.inc"
