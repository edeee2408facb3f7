# Waits on root counter 0 (system clock) to pass a mark and then to wrap,
# over and over, as timing code waits on a counter.
    .set noreorder
    .include "poll.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    poll_begin poll_timer
    sh    $zero, 0x1104($s0)     # mode: free run, system clock
1:  lhu   $t2, 0x1100($s0)
    nop
    sltiu $t2, $t2, 0x8000
    bnez  $t2, 1b
    nop
2:  lhu   $t2, 0x1100($s0)
    nop
    sltiu $t2, $t2, 0x8000
    beqz  $t2, 2b
    nop
    b     1b
    nop
