# Polls GPUSTAT for the VRAM-to-CPU ready bit, which no command sets, as a
# transfer routine waits on the GPU.
    .set noreorder
    .include "poll.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    poll_begin poll_gpustat
    lui   $t3, 0x0800            # GPUSTAT bit 27: ready to send VRAM to the CPU
1:  lw    $t2, 0x1814($s0)
    nop
    and   $t2, $t2, $t3
    beqz  $t2, 1b
    nop
2:  b     2b
    nop
