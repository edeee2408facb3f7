# interp_pgxp_ring_vertex_sums' ring whose load pointer starts with both
# halves precise (a LUI and two ADDIUs none of which carries): its ADDIU
# keeps them each lap till its low half carries mid-pass, from then on
# neither. Each pass's last lap stores the pointer past the ring, its kind
# the last lap's.
    .set RING_POINTER_PRECISE, 1
    .include "ring_vertex_sums.inc"
