# Clears a 256-entry ordering table by DMA channel 6 and polls its CHCR until
# the transfer ends, over and over, as a frame's set-up waits on it.
    .set noreorder
    .include "poll.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    poll_begin poll_dma
    lw    $t0, 0x10F0($s0)       # DPCR: channel 6 on
    lui   $t1, 0x0800
    or    $t0, $t0, $t1
    sw    $t0, 0x10F0($s0)
    li    $t4, 0x80104000 + 4 * 255
    li    $t5, 256
    lui   $t6, 0x1100
    addiu $t6, $t6, 2            # start, trigger, decrementing
    lui   $t3, 0x0100            # CHCR bit 24: busy
1:  sw    $t4, 0x10E0($s0)
    sw    $t5, 0x10E4($s0)
    sw    $t6, 0x10E8($s0)
2:  lw    $t2, 0x10E8($s0)
    nop
    and   $t2, $t2, $t3
    bnez  $t2, 2b
    nop
    b     1b
    nop
