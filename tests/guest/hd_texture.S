# A texture for HD replacement: a 4-bit 32x32 texture (red top half, green
# bottom half) uploaded at (640,0) with its palette at (0,480), drawn as a raw
# sprite at (100,100) every frame. Writing a new value into the word at
# 0x80100000 makes the next frame upload the texture again.
    .set noreorder
    .include "psx.inc"
    .include "gpu.inc"
    .section .text.start, "ax"
    .globl _start

    .equ PAGE4, 0x00A            # x 640, 4-bit
    .equ CLUT4, 0x7800           # palette at (0,480)
    .equ SHOW, 0x400
    .equ FLAG, 0x80100000

_start:
    lui   $s0, 0x1F80            # I/O base
    gp1_display_320x240
    gp0   0xE1000400
    gp0   0xE3000000             # draw area (0,0)..
    gp0   0xE403BD3F             # ..(319,239)
    gp0   0xE5000000             # offset (0,0)
    gp0   0xE6000000
    jal   upload_texture
    nop
    # Palette: 0 transparent, 1 red, 2 green.
    gp0   0xA0000000
    gp0   0x01E00000
    gp0   0x00010010
    gp0   0x001F0000
    gp0   0x000003E0
    li    $s1, 6
1:  gp0   0x00000000
    addiu $s1, $s1, -1
    bnez  $s1, 1b
    nop
    lui   $s4, %hi(FLAG)
    lw    $s6, %lo(FLAG)($s4)

frame:
    lw    $t1, %lo(FLAG)($s4)
    nop
    beq   $t1, $s6, 2f
    nop
    move  $s6, $t1
    jal   upload_texture
    nop
2:  gp0   0x02202020             # background
    gp0   0x00000000
    gp0   0x00F00140
    gp0   (0xE1000000 | SHOW | PAGE4)
    gp0   0x65000000             # raw 32x32 sprite
    gp0   0x00640064             # at (100,100)
    gp0   (CLUT4 << 16)
    gp0   0x00200020
    wait_vblank
    b     frame
    nop

# 8 x 32 words at (640,0): index 1 in rows 0-15, index 2 in rows 16-31.
upload_texture:
    move  $s7, $ra
    gp0   0xA0000000
    gp0   0x00000280
    gp0   0x00200008
    li    $s1, 64
3:  gp0   0x11111111
    addiu $s1, $s1, -1
    bnez  $s1, 3b
    nop
    li    $s1, 64
4:  gp0   0x22222222
    addiu $s1, $s1, -1
    bnez  $s1, 4b
    nop
    jr    $s7
    nop

    gp0_write_routine
