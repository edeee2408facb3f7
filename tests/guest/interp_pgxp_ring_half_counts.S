# A ring of legs as csmith leaves a 16-bit countdown kept in a halfword,
# laps the scalar rule takes: the first leg loads a halfword through a base
# no step writes (a shift's amount) and ORs a variable shift's result into an
# accumulator whose low byte's sign picks the way on; the last reloads a
# pointer from the stack, loads the halfword it reaches, counts it down by
# ADDIU and ANDI and stores it back with SH. For each row of a table: the
# count's start and stop (across 0, where the ADDIU wraps, and across
# 0x8000), the shift (under and over 32, which takes another leg), the
# accumulator's start (its low byte's sign clear takes a leg once), whether
# the count starts with precise halves, whether the count is the upper or
# the lower half of its word, and what the handler does. Timer 2 interrupts
# land among the laps; the handler counts and logs them as interp_block_irq's
# does and, by the row's switch at 0x80110010, moves the count to the other
# buffer and the stack's pointer with it (bit 0), stores the count's low
# byte over it again (bit 1, the same value of another shadow), gives the
# accumulator the same value of another shadow (bit 2: stored, its low byte
# stored over it, loaded back), or turns the shift's halfword between 5 and
# 0 (bit 3: the value a lap's known bits take from it, stored by SH and by
# SB in turn: precise and not), and logs the count
# and the shift's result where it lands (their shadows then the words'). The
# buffers are at 0x80110040 and 0x80110080, the pointer at 0x80110144, each
# row's results at 0x80110200 on, the logs at 0x80110800 on.
    .set RING_COUNTS, 1
    .set RING_ROWS, 7
    .include "ring_halves.inc"
