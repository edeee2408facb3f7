# A ring of two legs as csmith leaves a loop storing a local's address: the
# first masks a shifted byte into a toggled half, makes the address from the
# stack pointer (a register no step writes), stores it into six words beside
# the half and a register no step writes into the local, then writes the
# address's register again in its branch's slot; the second loads the byte,
# takes a 64-bit count down, makes a dead load and branches back until the
# count ends. Timer 2 interrupts land among the laps (each target one of
# eight); the handler copies the stored words (and their shadows) into a
# ring of slots. The registers the ring leaves are stored at 0x80110070 on.
    .include "ring_made_stores.inc"
