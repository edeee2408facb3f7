# Double-buffered frames of bright grey shapes of one colour on black: on the
# left two triangles whose corners RTPT projected, the upper one stored by
# SWC2 into a packet that a DMA channel 2 linked list sends, the lower one
# (60..140, 180..230) written to GP0 from the GTE's registers; on the right a
# plain 2D rectangle written to GP0 (200,80, 80x80). Frames counted at
# 0x80000100.
    .set noreorder
    .include "psx.inc"
    .include "gpu.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    li    $s2, 256               # the buffer drawn into

    gte_identity_setup           # H / Z = 0.5
    gp1_display_320x240
    gp0   0xE1000400
    gp0_dma_setup

frame:
    db_frame_begin

    li    $t0, 0xFFB0FF38        # V0 = (-200, -80, 0) -> (60, 80)
    mtc2  $t0, $0
    mtc2  $zero, $1
    li    $t0, 0xFFB0FFD8        # V1 = (-40, -80, 0) -> (140, 80)
    mtc2  $t0, $2
    mtc2  $zero, $3
    li    $t0, 0x005AFF88        # V2 = (-120, 90, 0) -> (100, 165)
    mtc2  $t0, $4
    mtc2  $zero, $5
    nop
    cop2  0x0280030              # RTPT
    la    $t2, packet
    swc2  $12, 8($t2)
    swc2  $13, 12($t2)
    swc2  $14, 16($t2)
    gp0_dma_list $t2

    li    $t0, 0x0078FF38        # V0 = (-200, 120, 0) -> (60, 180)
    mtc2  $t0, $0
    li    $t0, 0x0078FFD8        # V1 = (-40, 120, 0) -> (140, 180)
    mtc2  $t0, $2
    li    $t0, 0x00DCFF88        # V2 = (-120, 220, 0) -> (100, 230)
    mtc2  $t0, $4
    nop
    cop2  0x0280030              # RTPT
    gp0_rtpt_flat 0x20C0C0C0

    gp0   0x60C0C0C0             # flat rectangle, the same grey
    gp0   0x005000C8             # at (200, 80)
    gp0   0x00500050             # 80x80

    db_frame_end frame

    gp0_write_routine

    .data
    .align 2
packet:
    .word (4 << 24) + 0x00FFFFFF
    .word 0x20C0C0C0, 0, 0, 0    # flat triangle, grey
