# A scene drawn edge to edge past both sides of the 320-pixel screen: every
# VBlank a background fill, then a red quad from x = -60 to x = 380 over the
# whole height. The frame count lives at 0x80000100.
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
    gp0   0x02301810             # fill: background
    gp0   0x00000000
    gp0   0x00F00140

    gp0   0x280000E0             # flat quad, red, past both screen edges
    gp0   0x0000FFC4             # (-60, 0)
    gp0   0x0000017C             # (380, 0)
    gp0   0x00F0FFC4             # (-60, 240)
    gp0   0x00F0017C             # (380, 240)

    wait_vblank

    lw    $t3, 0x100($s1)        # frame += 1
    nop
    addiu $t3, $t3, 1
    sw    $t3, 0x100($s1)
    b     frame
    nop

    gp0_write_routine
