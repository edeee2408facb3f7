# Demo scene drawn with GP0 port writes: a filled background, a flat and a
# Gouraud triangle, a rectangle and a line; then, once per VBlank (polled in
# I_STAT), a small square steps right. The frame count lives at 0x80000100.
    .set noreorder
    .include "psx.inc"
    .include "gpu.inc"
    .section .text.start, "ax"
    .globl _start

    .macro gp1 value
    li    $t0, \value
    sw    $t0, 0x1814($s0)
    .endm

_start:
    lui   $s0, 0x1F80            # I/O base
    lui   $s1, 0x8000            # low RAM: frame counter at 0x100
    sw    $zero, 0x100($s1)

    gp1   0x00000000             # reset
    gp1   0x08000001             # 320x240, NTSC, 15-bit
    gp1   0x06C60260             # horizontal range 608..3168
    gp1   0x07040010             # vertical range 16..256
    gp1   0x05000000             # display area at (0,0)
    gp1   0x03000000             # display on

    gp0   0xE1000400             # drawing to the display area allowed
    gp0   0xE3000000             # draw area (0,0)..
    gp0   0xE403BD3F             # ..(319,239)
    gp0   0xE5000000             # offset (0,0)

    gp0   0x02301810             # fill: background
    gp0   0x00000000
    gp0   0x00F00140

    gp0   0x200000E0             # flat triangle, red
    gp0   0x00140028
    gp0   0x00140118
    gp0   0x00C800A0

    gp0   0x300000FF             # Gouraud triangle
    gp0   0x00DC0014
    gp0   0x0000FF00
    gp0   0x00DC0064
    gp0   0x00FF0000
    gp0   0x00A0003C

    gp0   0x6000C0C0             # flat rectangle, yellow
    gp0   0x00B400D2
    gp0   0x00280050

    gp0   0x40FFFFFF             # line, white
    gp0   0x00E6000A
    gp0   0x00E60136

frame:
    wait_vblank

    lw    $t3, 0x100($s1)        # frame += 1
    nop
    addiu $t3, $t3, 1
    sw    $t3, 0x100($s1)

    gp0   0x02301810             # clear the square's strip
    gp0   0x00080000
    gp0   0x00080140
    andi  $t4, $t3, 31           # square at x = 8 * (frame mod 32), y = 8
    sll   $t4, $t4, 3
    gp0   0x70FFFFFF             # 8x8 white square
    li    $t5, 0x00080000
    or    $t0, $t4, $t5
    jal   gp0_write
    nop
    b     frame
    nop

    gp0_write_routine
