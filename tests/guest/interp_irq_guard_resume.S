# interp_pgxp_thrash_apart.S with 72 segments (12.7 KB of code: every block
# misses the instruction cache), saved and loaded: the timer interrupt
# stays pending across long stretches, so the run loop's instruction guard,
# a million instructions after wherever the run began (a loaded run begins
# at the load), meets one pending. Where the guard yielded at a fall-through
# the interrupt was taken there, an instruction the loaded run never took it at.
    .set APART_SEGMENTS, 72
    .include "thrash_apart.inc"
