# Once per VBlank (polled in I_STAT): a Gouraud-shaded quad at (40,30)..(120,90)
# with four corner colours, then a 2x1 VRAM-to-CPU read of (4,2) whose two
# pixels come back through GPUREAD. The frame count lives at 0x80000100.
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

frame:
    wait_vblank

    lw    $t3, 0x100($s1)        # frame += 1
    nop
    addiu $t3, $t3, 1
    sw    $t3, 0x100($s1)

    gp0   0x380000FF             # shaded quad: red, green, blue, grey corners
    gp0   0x001E0028             # (40,30)
    gp0   0x0000FF00
    gp0   0x001E0078             # (120,30)
    gp0   0x00FF0000
    gp0   0x005A0028             # (40,90)
    gp0   0x00808080
    gp0   0x005A0078             # (120,90)

    gp0   0xC0000000             # VRAM to CPU: (4,2), 2x1
    gp0   0x00020004
    gp0   0x00010002
    lw    $t6, 0x1810($s0)       # the two pixels through GPUREAD
    nop

    b     frame
    nop

    gp0_write_routine
