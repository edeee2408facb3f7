# Polls the serial port's status halfword for a received byte that never
# comes (nothing was sent), as a pad or card driver waits between bytes.
    .set noreorder
    .include "poll.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    poll_begin poll_sio
1:  lhu   $t2, 0x1044($s0)
    nop
    andi  $t2, $t2, 2
    beqz  $t2, 1b
    nop
2:  b     2b
    nop
