# Projects three vertices whose screen positions fall on half pixels, then
# builds a flat triangle packet from the results by three routes: SWC2
# straight into the packet, LW + ADDIU + SW, and LW + SRL + two SH. The packet
# goes to the GPU through a DMA channel 2 linked list; then VBlank is polled
# forever. Frames counted at 0x80000100, the packet's address at 0x80000104.
    .set noreorder
    .include "psx.inc"
    .include "gpu.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)

    gte_identity_setup           # H / Z = 0.5: odd coordinates land on half pixels

    li    $t0, 0xFFAFFF9B        # V0 = (-101, -81, 0) -> (109.5, 79.5)
    mtc2  $t0, $0
    mtc2  $zero, $1
    li    $t0, 0xFFAF0063        # V1 = (99, -81, 0) -> (209.5, 79.5)
    mtc2  $t0, $2
    mtc2  $zero, $3
    li    $t0, 0x005BFFFF        # V2 = (-1, 91, 0) -> (159.5, 165.5)
    mtc2  $t0, $4
    mtc2  $zero, $5
    nop
    cop2  0x0280030              # RTPT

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

    .include "pgxp_packet.inc"
scratch:
    .word 0, 0
