# Timer 2 interrupts landing in and just past a self-loop whose kinds of
# three registers only later steps into them read in each pass (the loop
# of interp_pgxp_self_dead_kinds), run from two places whose code past the
# loop differs: the first's writes all three before reading any (a half
# load into one, then the other two from it), the second's writes only
# the first and then reads the other two's kinds (a sum into one, stores
# of both). For each row of a table of seeds (the half's start and end,
# the base, the two values stored, the outer loop's passes) an outer loop
# steps the half, running the count from 0 to 10 through one loop and
# then through the other. The registers as the first way out leaves them
# land beside the half's word, the two the second reads in a ring at
# 0x80112000 (the last 1024 times); the registers and the loaded count at
# 0x80110800 on, four words a row, as the row ends; the handler saves the
# three at each interrupt as a system's handler saves those it finds.
    .set SELF_HELD, 0
    .set SELF_EXIT, 1
    .set IRQ_AT, 2503
    .include "interp_pgxp_self_dead.inc"
