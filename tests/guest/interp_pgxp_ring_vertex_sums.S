# A ring of two legs as a vertex transform's integer sums make it: three
# half loads through a pointer stepped each lap, shift-and-subtract chains
# of them and of constants no step writes, three SRAs by 12 stored through
# a second pointer stepped each lap (54 steps a lap, cut into two blocks).
# The halves come in both signs, some copied by a load and a store (the
# load's kind), some through a sum; among them -9362..-8193, where seven
# times the half no longer borrows in its low half, and rows of zeros,
# whose sums are multiples of 4096 (the SRAs shift out no fraction). 32
# passes, each vertex's first half turned between them. Timer 2
# interrupts land among the laps. The halves at 0x8011FFA0 on (the load
# pointer's low half carries mid-pass), each pass's sums 0x400 on, one
# pass's after another's, and past the ring each pass's last lap's
# registers and both pointers 0x2800 on (their kinds the last lap's).
    .include "ring_vertex_sums.inc"
