# A textured square that moves 8 pixels a frame at 30 fps over a still
# backdrop, double-buffered (y 0 or 256), for frame generation:
# - backdrop: ten flat green triangles along the bottom, each after RTPT, so
#   the camera fit has thirty still vertices to agree on;
# - a flat blue rectangle at (8, 8), 48 x 12, that replay leaves where it is;
# - the square: 32 x 32 texels (red, a white middle) as two raw textured
#   triangles, each after RTPT, its left edge at x = 14 + 8 s for step s
#   (0 to 31, then again from 0), moved through the GTE translation only so
#   its vertices keep their sources from frame to frame.
# A frame is shown after two VBlanks. Frames counted at 0x80000100.
    .set noreorder
    .include "psx.inc"
    .include "gpu.inc"
    .section .text.start, "ax"
    .globl _start

    .equ PAGE15, 0x108           # x 512, 15-bit texels

_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    li    $s2, 256               # the buffer drawn into
    li    $s3, 0                 # the square's step

    gte_identity_setup           # H 500, Z 1000: 2 view units a pixel
    gp1_display_320x240
    gp0   0xE1000400

    # The texture: red with a white 16 x 16 middle, at (512, 0).
    gp0   0xE3000000
    gp0   0xE407FFFF
    gp0   0xE5000000
    gp0   0x020000FF
    gp0   0x00000200
    gp0   0x00200020
    gp0   0x02FFFFFF
    gp0   0x00080210
    gp0   0x00100010

frame:
    db_frame_begin

    # Backdrop: triangle i has view corners (-300 + 60 i, 150), (-270 + 60 i,
    # 150) and (-285 + 60 i, 190).
    li    $s4, 0
backdrop:
    sll   $t2, $s4, 6            # 60 i = 64 i - 4 i
    sll   $t3, $s4, 2
    subu  $t2, $t2, $t3
    addiu $t3, $t2, -300         # V0
    andi  $t3, $t3, 0xFFFF
    lui   $t4, 150
    or    $t3, $t3, $t4
    mtc2  $t3, $0
    mtc2  $zero, $1
    addiu $t3, $t2, -270         # V1
    andi  $t3, $t3, 0xFFFF
    or    $t3, $t3, $t4
    mtc2  $t3, $2
    mtc2  $zero, $3
    addiu $t3, $t2, -285         # V2
    andi  $t3, $t3, 0xFFFF
    lui   $t4, 190
    or    $t3, $t3, $t4
    mtc2  $t3, $4
    mtc2  $zero, $5
    nop
    cop2  0x0280030              # RTPT
    gp0_rtpt_flat 0x2000C000     # flat triangle, green
    addiu $s4, $s4, 1
    slti  $t2, $s4, 10
    bnez  $t2, backdrop
    nop

    gp0   0x60FF0000             # the rectangle, blue
    gp0   0x00080008
    gp0   0x000C0030

    # The square: translation x = -260 + 16 s.
    sll   $t2, $s3, 4
    addiu $t2, $t2, -260
    ctc2  $t2, $5
    li    $s5, 0xFFE0FFE0        # (-32, -32)
    li    $s6, 0xFFE00020        # (32, -32)
    li    $s7, 0x0020FFE0        # (-32, 32)
    mtc2  $s5, $0
    mtc2  $zero, $1
    mtc2  $s6, $2
    mtc2  $zero, $3
    mtc2  $s7, $4
    mtc2  $zero, $5
    nop
    cop2  0x0280030              # RTPT: top-left, top-right, bottom-left
    gp0   0x25000000             # raw textured triangle
    mfc2  $t0, $12
    jal   gp0_write
    nop
    gp0   0x00000000             # palette 0, uv (0, 0)
    mfc2  $t0, $13
    jal   gp0_write
    nop
    gp0   ((PAGE15 << 16) | 0x001F)
    mfc2  $t0, $14
    jal   gp0_write
    nop
    gp0   0x00001F00
    li    $t3, 0x00200020        # (32, 32)
    mtc2  $s6, $0
    mtc2  $zero, $1
    mtc2  $t3, $2
    mtc2  $zero, $3
    mtc2  $s7, $4
    mtc2  $zero, $5
    nop
    cop2  0x0280030              # RTPT: top-right, bottom-right, bottom-left
    gp0   0x25000000
    mfc2  $t0, $12
    jal   gp0_write
    nop
    gp0   0x0000001F
    mfc2  $t0, $13
    jal   gp0_write
    nop
    gp0   ((PAGE15 << 16) | 0x1F1F)
    mfc2  $t0, $14
    jal   gp0_write
    nop
    gp0   0x00001F00
    ctc2  $zero, $5

    addiu $s3, $s3, 1
    andi  $s3, $s3, 31
    wait_vblank
    db_frame_end frame

    gp0_write_routine
