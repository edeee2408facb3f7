# Uploads 256 words to SPU RAM by DMA channel 4 and polls its CHCR until the
# transfer ends (48 cycles a word), over and over, as sound set-up waits on it.
    .set noreorder
    .include "poll.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    poll_begin poll_dma
    li    $t1, 0x8000            # SPU on, transfers stopped
    sh    $t1, 0x1DAA($s0)
    li    $t1, 0x0200            # transfer address 0x1000 / 8
    sh    $t1, 0x1DA6($s0)
    li    $t1, 0x8020            # SPU on, DMA write mode
    sh    $t1, 0x1DAA($s0)
    lw    $t0, 0x10F0($s0)       # DPCR: channel 4 on
    lui   $t1, 0x0008
    or    $t0, $t0, $t1
    sw    $t0, 0x10F0($s0)
    li    $t4, 0x80100000        # the words
    li    $t5, 0x00100010        # 16 blocks of 16 words
    li    $t6, 0x01000201        # start, sync mode 1, from RAM
    lui   $t3, 0x0100            # CHCR bit 24: busy
1:  sw    $t4, 0x10C0($s0)
    sw    $t5, 0x10C4($s0)
    sw    $t6, 0x10C8($s0)
2:  lw    $t2, 0x10C8($s0)
    nop
    and   $t2, $t2, $t3
    bnez  $t2, 2b
    nop
    b     1b
    nop
