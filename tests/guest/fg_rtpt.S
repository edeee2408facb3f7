# Double-buffered drawing, one triangle a frame: RTPT projects three vertices
# onto whole pixels and their screen positions go to GP0 as a flat triangle
# right after it, into the buffer not shown (y 0 or 256); at VBlank that
# buffer is shown. Frames counted at 0x80000100.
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

frame:
    db_frame_begin

    li    $t0, 0xFFB0FF9C        # V0 = (-100, -80, 0) -> (110, 80)
    mtc2  $t0, $0
    mtc2  $zero, $1
    li    $t0, 0xFFB00064        # V1 = (100, -80, 0) -> (210, 80)
    mtc2  $t0, $2
    mtc2  $zero, $3
    li    $t0, 0x005A0000        # V2 = (0, 90, 0) -> (160, 165)
    mtc2  $t0, $4
    mtc2  $zero, $5
    nop
    cop2  0x0280030              # RTPT
    gp0_rtpt_flat 0x2000FF00     # flat triangle, green

    db_frame_end frame

    gp0_write_routine
