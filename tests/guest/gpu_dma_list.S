# Draws through a DMA channel 2 linked list: a background fill, a flat and a
# Gouraud triangle and a textured-free rectangle, sent as one list. Each VBlank
# (polled in I_STAT) the list is sent again after GPUSTAT reports it ready for
# a DMA block. Frames counted at 0x80000100.
    .set noreorder
    .include "psx.inc"
    .include "gpu.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)

    gp1_display_320x240
    gp0_dma_setup

frame:
    la    $t3, list
    gp0_dma_list $t3

    wait_vblank
    lw    $t3, 0x100($s1)
    nop
    addiu $t3, $t3, 1
    b     frame
    sw    $t3, 0x100($s1)

    .data
    .align 2
# Node header: word count in the top byte, next node's address below it.
list:
    .word (4 << 24) + node1 - 0x80000000
    .word 0xE1000400, 0xE3000000, 0xE403BD3F, 0xE5000000
node1:
    .word (3 << 24) + node2 - 0x80000000
    .word 0x02102030, 0x00000000, 0x00F00140
node2:
    .word (4 << 24) + node3 - 0x80000000
    .word 0x2000A0F0, 0x00200020, 0x00200100, 0x00D00040
node3:
    .word (6 << 24) + node4 - 0x80000000
    .word 0x30FF4040, 0x00E00090, 0x0040FF40, 0x00E00130, 0x004040FF, 0x00700110
node4:
    .word (3 << 24) + 0x00FFFFFF
    .word 0x60F0F0F0, 0x009000C8, 0x00300060
