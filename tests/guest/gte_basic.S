# GTE through the instruction stream: loads a camera, projects three vertices
# with RTPT, then NCLIP and AVSZ3, and stores the results at 0x80000100:
#   +0 SXY0  +4 SXY1  +8 SXY2  +12 NCLIP MAC0  +16 OTZ  +20 FLAG  +24 IR0
#   +28 H read back  +32 done marker 0x600DF00D
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    # The identity camera; projection distance, depth cue, Z scale.
    gte_identity_camera
    li    $t0, 1000
    ctc2  $t0, $26
    li    $t0, 0xFFC0
    ctc2  $t0, $27
    lui   $t0, 0x0100
    ctc2  $t0, $28
    li    $t0, 0x555
    ctc2  $t0, $29

    # Vertices from the table below through LWC2.
    la    $t1, vertices
    lwc2  $0, 0($t1)
    lwc2  $1, 4($t1)
    lwc2  $2, 8($t1)
    lwc2  $3, 12($t1)
    lwc2  $4, 16($t1)
    lwc2  $5, 20($t1)
    nop
    cop2  0x0280030          # RTPT
    lui   $t2, 0x8000
    swc2  $12, 0x100($t2)
    swc2  $13, 0x104($t2)
    swc2  $14, 0x108($t2)
    cop2  0x1400006          # NCLIP
    mfc2  $t3, $24
    nop
    sw    $t3, 0x10C($t2)
    cop2  0x158002D          # AVSZ3
    mfc2  $t3, $7
    nop
    sw    $t3, 0x110($t2)
    cfc2  $t3, $31
    nop
    sw    $t3, 0x114($t2)
    swc2  $8, 0x118($t2)
    cfc2  $t3, $26
    nop
    sw    $t3, 0x11C($t2)
    li    $t3, 0x600DF00D
    sw    $t3, 0x120($t2)
1:  b     1b
    nop

    .section .rodata
    .align 2
vertices:
    .word 0x00000000, 1000      # V0 = (0, 0, 1000)
    .word 0x00000064, 1000      # V1 = (100, 0, 1000)
    .word 0xFF9C0000, 2000      # V2 = (0, -100, 2000)
