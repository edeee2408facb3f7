# Projects the three half-pixel vertices of pgxp_vertex, SWC2s them to a
# scratch pair of words and loads them into registers, which then carry the
# precise positions. The packet's vertices hold the same integer positions,
# written by LUI/ORI and SW; then the precise registers are stored over them
# through the packet's KSEG2 alias, which the bus drops. The packet goes to
# the GPU through a DMA channel 2 linked list; then VBlank is polled forever.
# Frames counted at 0x80000100, the packet's address at 0x80000104.
    .set noreorder
    .include "psx.inc"
    .include "gpu.inc"
    .include "pgxp_packet.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)

    pgxp_project

    la    $t3, scratch
    swc2  $12, 0($t3)
    swc2  $13, 4($t3)
    swc2  $14, 8($t3)
    lw    $t4, 0($t3)
    lw    $t5, 4($t3)
    lw    $t6, 8($t3)

    la    $t2, packet
    sw    $t2, 0x104($s1)
    lui   $t0, 0x004F            # (109, 79)
    ori   $t0, $t0, 0x006D
    sw    $t0, 8($t2)
    lui   $t0, 0x004F            # (209, 79)
    ori   $t0, $t0, 0x00D1
    sw    $t0, 12($t2)
    lui   $t0, 0x00A5            # (159, 165)
    ori   $t0, $t0, 0x009F
    sw    $t0, 16($t2)

    lui   $t7, 0x4000
    addu  $t7, $t2, $t7          # the packet's KSEG2 alias
    sw    $t4, 8($t7)
    sw    $t5, 12($t7)
    sw    $t6, 16($t7)

    pgxp_packet_tail
scratch:
    .word 0, 0, 0
