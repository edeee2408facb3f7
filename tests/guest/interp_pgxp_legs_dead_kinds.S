# Timer 2 interrupts landing in legs whose two registers each leg writes
# before any step reads them (a count's bits masked and summed, as a
# generated program's search loop does): the first leg sets them, the next
# makes them again from the count, the one after sets them to kinds other
# than those, and every 32nd count a leg makes them from the count through
# a shift of 0 between its steps; each outer pass runs the count down from
# the row's start to its end, for each row of a table of seeds (the mask,
# the count's start and end); the next leg also stores a third register
# such a leg writes, at 0x80110900. The two registers and the count land at
# 0x80110800 on, four words a row, as the row ends; the handler saves the
# two registers at each interrupt as a system's handler saves those it finds.
    .set STOP_OTHER, 0
    .include "interp_pgxp_legs_dead_kinds.inc"
