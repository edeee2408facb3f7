# Double-buffered drawing, twelve triangles a frame in a row: RTPT projects
# each triangle's three vertices (all distinct, so the frames share 36 sourced
# vertices for the camera fit) and a flat triangle follows, into the buffer
# not shown (y 0 or 256); at VBlank that buffer is shown. Frames counted at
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

frame:
    db_frame_begin

    li    $s3, 0                 # triangle index
    li    $s4, -150              # V0's x
tri:
    andi  $t1, $s4, 0xFFFF
    lui   $t0, 0xFFC4            # V0 = (x, -60, 0)
    or    $t0, $t0, $t1
    mtc2  $t0, $0
    mtc2  $zero, $1
    addiu $t2, $s4, 20           # V1 = (x + 20, -60, 0)
    andi  $t2, $t2, 0xFFFF
    lui   $t0, 0xFFC4
    or    $t0, $t0, $t2
    mtc2  $t0, $2
    mtc2  $zero, $3
    lui   $t0, 0xFFEC            # V2 = (x, -20, 0)
    or    $t0, $t0, $t1
    mtc2  $t0, $4
    mtc2  $zero, $5
    nop
    cop2  0x0280030              # RTPT
    gp0   0x2000FF00             # flat triangle, green
    mfc2  $t0, $12
    jal   gp0_write
    nop
    mfc2  $t0, $13
    jal   gp0_write
    nop
    mfc2  $t0, $14
    jal   gp0_write
    nop
    addiu $s3, $s3, 1
    slti  $t0, $s3, 12
    bnez  $t0, tri
    addiu $s4, $s4, 25

    db_frame_end frame

    gp0_write_routine
