# Projects a triangle with the GTE (RTPT: identity rotation, translation 1000
# along z, H = 500, screen centre 160,120) and draws it Gouraud-shaded from the
# SXY results; then polls I_STAT for VBlank forever. Frames counted at
# 0x80000100, the three SXY words stored at 0x80000110.
    .set noreorder
    .include "psx.inc"
    .include "gpu.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)

    gte_identity_setup

    li    $t0, 0xFFB0FF9C        # V0 = (-100, -80, 0)
    mtc2  $t0, $0
    mtc2  $zero, $1
    li    $t0, 0xFFB00064        # V1 = (100, -80, 0)
    mtc2  $t0, $2
    mtc2  $zero, $3
    li    $t0, 0x005A0000        # V2 = (0, 90, 0)
    mtc2  $t0, $4
    mtc2  $zero, $5
    nop
    cop2  0x0280030              # RTPT
    mfc2  $s2, $12               # SXY0..2
    mfc2  $s3, $13
    mfc2  $s4, $14
    nop
    sw    $s2, 0x110($s1)
    sw    $s3, 0x114($s1)
    sw    $s4, 0x118($s1)

    gp1_display_320x240

    li    $t0, 0xE1000400
    jal   gp0_write
    nop
    li    $t0, 0xE3000000
    jal   gp0_write
    nop
    li    $t0, 0xE403BD3F
    jal   gp0_write
    nop
    li    $t0, 0xE5000000
    jal   gp0_write
    nop
    li    $t0, 0x02000000        # black background
    jal   gp0_write
    nop
    move  $t0, $zero
    jal   gp0_write
    nop
    li    $t0, 0x00F00140
    jal   gp0_write
    nop
    li    $t0, 0x300000FF        # Gouraud triangle on the projected points
    jal   gp0_write
    nop
    move  $t0, $s2
    jal   gp0_write
    nop
    li    $t0, 0x0000FF00
    jal   gp0_write
    nop
    move  $t0, $s3
    jal   gp0_write
    nop
    li    $t0, 0x00FF0000
    jal   gp0_write
    nop
    move  $t0, $s4
    jal   gp0_write
    nop

frame:
    wait_vblank
    lw    $t3, 0x100($s1)
    nop
    addiu $t3, $t3, 1
    b     frame
    sw    $t3, 0x100($s1)

    gp0_write_routine
