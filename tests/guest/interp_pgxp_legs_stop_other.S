# Timer 2 interrupts landing in legs as interp_pgxp_legs_dead_kinds's, where
# the leg before the 32nd-count one (the leg a run most often begins in)
# also gives two registers other kinds for a while, at the places of that
# leg's steps into registers dead at every leg's entry and of a step whose
# kind it replays, and sets them back to LUIs' kinds before its end; the
# 32nd-count leg, which writes neither, stores both past its shift of 0
# (rings by outer pass at 0x80110E00 and 0x80111200 on), beside a register
# only it writes, a LUI's kind until the stores (0x80110A00 on). At a stop
# before the shift, those two keep the kinds they entered the leg with.
# The two registers and the count land at 0x80110800 on, four words a row,
# as the row ends; the handler saves the two and the third at each
# interrupt as a system's handler saves those it finds.
    .set STOP_OTHER, 1
    .include "interp_pgxp_legs_dead_kinds.inc"
