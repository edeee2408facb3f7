# Projects three vertices whose screen positions fall on half pixels, then
# builds a flat triangle packet from the results by three routes: SWC2
# straight into the packet, LW + ADDIU + SW, and LW + SRL + two SH. The packet
# goes to the GPU through a DMA channel 2 linked list; then VBlank is polled
# forever. Frames counted at 0x80000100, the packet's address at 0x80000104.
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

    la    $t2, packet
    sw    $t2, 0x104($s1)
    swc2  $12, 8($t2)            # vertex 0: SXY0 straight into the packet
    la    $t3, scratch
    swc2  $13, 0($t3)
    swc2  $14, 4($t3)
    lw    $t4, 0($t3)            # vertex 1: through a register
    nop
    addiu $t4, $t4, 0
    sw    $t4, 12($t2)
    lw    $t5, 4($t3)            # vertex 2: as two halves
    nop
    srl   $t6, $t5, 16
    sh    $t5, 16($t2)
    sh    $t6, 18($t2)

    pgxp_packet_tail
scratch:
    .word 0, 0
