# Polls the CD-ROM status byte for a response that never comes (no command
# was sent), as a drive driver waits for its answer.
    .set noreorder
    .include "poll.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    poll_begin poll_cdstat
1:  lbu   $t2, 0x1800($s0)
    nop
    andi  $t2, $t2, 0x20         # response FIFO not empty
    beqz  $t2, 1b
    nop
2:  b     2b
    nop
