# Draws one picture (a blue screen with a yellow square) and then only counts
# VBlanks: nothing on screen changes after the first frame. The frame count
# lives at 0x80000100.
    .set noreorder
    .include "psx.inc"
    .include "gpu.inc"
    .section .text.start, "ax"
    .globl _start

_start:
    lui   $s0, 0x1F80            # I/O base
    lui   $s1, 0x8000            # low RAM: frame counter at 0x100
    sw    $zero, 0x100($s1)

    gp1_display_320x240

    gp0   0xE1000400             # drawing to the display area allowed
    gp0   0xE3000000             # draw area (0,0)..
    gp0   0xE403BD3F             # ..(319,239)
    gp0   0xE5000000             # offset (0,0)
    gp0   0x02A04000             # fill: blue
    gp0   0x00000000             # at (0,0)
    gp0   0x00F00140             # 320x240
    gp0   0x6000FFFF             # flat rectangle: yellow
    gp0   0x00500080             # at (128,80)
    gp0   0x00400040             # 64x64

frame:
    wait_vblank
    lw    $t3, 0x100($s1)        # frame += 1
    nop
    addiu $t3, $t3, 1
    b     frame
    sw    $t3, 0x100($s1)

    gp0_write_routine
