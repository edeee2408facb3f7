# Polls I_STAT for the VBlank bit and acknowledges it, for ever, as a frame
# loop waits for the next frame without interrupts.
    .set noreorder
    .include "psx.inc"
    .include "poll.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    poll_begin poll_istat
1:  wait_vblank
    b     1b
    nop
