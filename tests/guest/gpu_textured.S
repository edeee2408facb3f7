# Textured drawing for renderer comparisons: 15-, 8- and 4-bit pages with
# their palettes, raw and modulated sprites and triangles, texture windows,
# all four semi-transparency modes, mask set and check, dithered shading and
# VRAM-to-VRAM copies.
# Texels come from a fixed pseudo-random sequence that includes fully
# transparent 0x0000 and opaque black 0x8000. The scene is drawn once, then
# the program counts VBlanks at 0x80000100.
    .set noreorder
    .include "psx.inc"
    .include "gpu.inc"
    .section .text.start, "ax"
    .globl _start


    .equ PAGE15, 0x108           # x 512, 15-bit
    .equ PAGE8, 0x089            # x 576, 8-bit
    .equ PAGE4, 0x00A            # x 640, 4-bit
    .equ CLUT8, 0x7800           # palette at (0,480)
    .equ CLUT4, 0x7840           # palette at (0,481)
    .equ SHOW, 0x400             # drawing to the display area allowed
    .equ DITHER, 0x200

    # A 32x32 sprite at (x,y) with texture page state e1.
    .macro trect cmd, e1, x, y, uvclut
    gp0   (0xE1000000 | (\e1))
    gp0   \cmd
    gp0   (((\y) << 16) | (\x))
    gp0   \uvclut
    gp0   0x00200020
    .endm

    # A textured triangle in the cell at (x,y); page carries its semi mode.
    .macro ttri cmd, page, clut, x, y
    gp0   \cmd
    gp0   (((\y) << 16) | (\x))
    gp0   (((\clut) << 16) | 0x0201)
    gp0   ((((\y) + 2) << 16) | ((\x) + 32))
    gp0   (((\page) << 16) | 0x0628)
    gp0   ((((\y) + 33) << 16) | ((\x) + 3))
    gp0   0x2405
    .endm

    # The same with a colour per vertex.
    .macro stri cmd, page, clut, x, y
    gp0   \cmd
    gp0   (((\y) << 16) | (\x))
    gp0   (((\clut) << 16) | 0x0201)
    gp0   0x0080FF40
    gp0   ((((\y) + 2) << 16) | ((\x) + 32))
    gp0   (((\page) << 16) | 0x0628)
    gp0   0x00C02080
    gp0   ((((\y) + 33) << 16) | ((\x) + 3))
    gp0   0x2405
    .endm

    # A raw textured quad over the whole cell.
    .macro tquad cmd, page, clut, x, y
    gp0   \cmd
    gp0   (((\y) << 16) | (\x))
    gp0   (((\clut) << 16) | 0x0000)
    gp0   (((\y) << 16) | ((\x) + 32))
    gp0   (((\page) << 16) | 0x001F)
    gp0   ((((\y) + 32) << 16) | (\x))
    gp0   0x1F00
    gp0   ((((\y) + 32) << 16) | ((\x) + 32))
    gp0   0x1F1F
    .endm

_start:
    lui   $s0, 0x1F80            # I/O base
    lui   $s1, 0x8000            # low RAM: VBlank count at 0x100
    sw    $zero, 0x100($s1)
    li    $s2, 0x2545F491        # texel sequence seed
    gp1_display_320x240

    gp0   0xE1000400
    gp0   0xE3000000             # draw area (0,0)..
    gp0   0xE403BD3F             # ..(319,239)
    gp0   0xE5000000             # offset (0,0)
    gp0   0xE6000000

    # Texture pages: x 512..703, rows 0..63 (6,144 words).
    li    $a0, 0x00000200
    li    $a1, 0x004000C0
    jal   upload
    li    $a2, 6144
    # Palettes: two rows of 256 at (0,480).
    li    $a0, 0x01E00000
    li    $a1, 0x00020100
    jal   upload
    li    $a2, 256

    gp0   0x02404040             # background
    gp0   0x00000000
    gp0   0x00F00140
    gp0   0x02C06020             # a second shade behind the semi row
    gp0   0x00280000
    gp0   0x00140140

    # Row 0: sprites, raw, neutral and modulated, and a texture window.
    trect 0x65000000, (SHOW | PAGE15), 4, 4, 0x00000503
    trect 0x65000000, (SHOW | PAGE8), 44, 4, ((CLUT8 << 16) | 0x0100)
    trect 0x65000000, (SHOW | PAGE4), 84, 4, ((CLUT4 << 16) | 0x0005)
    trect 0x64808080, (SHOW | PAGE15), 124, 4, 0x00000000
    trect 0x64C08040, (SHOW | PAGE15), 164, 4, 0x00000A00
    trect 0x642040FF, (SHOW | PAGE8), 204, 4, (CLUT8 << 16)
    trect 0x64FFFFFF, (SHOW | PAGE4), 244, 4, (CLUT4 << 16)
    gp0   0xE2010422             # window: 16x8 cells, offset (8,16)
    trect 0x65000000, (SHOW | PAGE15), 284, 4, 0x00000000
    gp0   0xE2000000

    # Row 1: the four semi modes, raw 15-bit and modulated 8-bit.
    trect 0x67000000, (SHOW | PAGE15), 4, 44, 0x00000000
    trect 0x67000000, (SHOW | PAGE15 | 0x20), 44, 44, 0x00000000
    trect 0x67000000, (SHOW | PAGE15 | 0x40), 84, 44, 0x00000000
    trect 0x67000000, (SHOW | PAGE15 | 0x60), 124, 44, 0x00000000
    trect 0x66806040, (SHOW | PAGE8), 164, 44, (CLUT8 << 16)
    trect 0x66806040, (SHOW | PAGE8 | 0x20), 204, 44, (CLUT8 << 16)
    trect 0x66806040, (SHOW | PAGE8 | 0x40), 244, 44, (CLUT8 << 16)
    trect 0x66806040, (SHOW | PAGE8 | 0x60), 284, 44, (CLUT8 << 16)

    # Row 2: mask set then check, windows on indexed pages, neutral indexed sprites.
    gp0   0xE6000001
    trect 0x65000000, (SHOW | PAGE15), 4, 84, 0x00000000
    gp0   0xE6000002
    trect 0x65000000, (SHOW | PAGE4), 20, 100, (CLUT4 << 16)
    gp0   0xE6000000
    gp0   0xE20A5066             # window: 24x... mask and offset on both axes
    trect 0x65000000, (SHOW | PAGE8), 84, 84, (CLUT8 << 16)
    trect 0x65000000, (SHOW | PAGE4), 124, 84, (CLUT4 << 16)
    gp0   0xE2000000
    trect 0x64808080, (SHOW | PAGE8), 164, 84, (CLUT8 << 16)
    trect 0x64808080, (SHOW | PAGE4), 204, 84, (CLUT4 << 16)
    gp0   0xE6000003
    trect 0x67000000, (SHOW | PAGE15 | 0x20), 244, 84, 0x00001010
    trect 0x65000000, (SHOW | PAGE8), 260, 100, (CLUT8 << 16)
    gp0   0xE6000000

    # Row 3: flat textured triangles, raw, modulated and semi.
    gp0   0xE1000400
    ttri  0x25000000, PAGE15, 0, 4, 124
    ttri  0x24806040, PAGE15, 0, 44, 124
    ttri  0x25000000, PAGE8, CLUT8, 84, 124
    ttri  0x24808080, PAGE4, CLUT4, 124, 124
    ttri  0x27000000, PAGE15, 0, 164, 124
    ttri  0x27000000, (PAGE15 | 0x20), 0, 204, 124
    ttri  0x26A0A0A0, (PAGE8 | 0x40), CLUT8, 244, 124
    ttri  0x27000000, (PAGE4 | 0x60), CLUT4, 284, 124

    # Row 4: shaded textured triangles, dithered then not.
    gp0   (0xE1000000 | SHOW | DITHER)
    stri  0x34204080, PAGE15, 0, 4, 164
    stri  0x34204080, PAGE8, CLUT8, 44, 164
    stri  0x34204080, PAGE4, CLUT4, 84, 164
    stri  0x36204080, (PAGE15 | 0x20), 0, 124, 164
    gp0   (0xE1000000 | SHOW)
    stri  0x34204080, PAGE15, 0, 164, 164
    stri  0x34204080, PAGE8, CLUT8, 204, 164
    stri  0x36204080, (PAGE15 | 0x40), 0, 244, 164
    stri  0x36204080, (PAGE4 | 0x60), CLUT4, 284, 164

    # Row 5: masked triangles and raw quads.
    gp0   0xE6000001
    ttri  0x25000000, PAGE15, 0, 4, 204
    gp0   0xE6000002
    ttri  0x25000000, PAGE8, CLUT8, 12, 200
    gp0   0xE6000000
    tquad 0x2D000000, PAGE15, 0, 84, 204
    tquad 0x2D000000, PAGE8, CLUT8, 124, 204
    tquad 0x2F000000, (PAGE4 | 0x20), CLUT4, 164, 204
    tquad 0x2C808080, PAGE4, CLUT4, 204, 204

    # VRAM copies of drawn cells into unused VRAM beside the display.
    gp0   0x80000000             # rows 0 to 2, columns 0 to 3
    gp0   0x00000000
    gp0   0x01000140             # to (320,256)
    gp0   0x007800A0
    gp0   0x80000000             # row 2 again, beside the first copy
    gp0   0x00500000
    gp0   0x010001E0             # to (480,256)
    gp0   0x00280020

frame:
    wait_vblank
    lw    $t3, 0x100($s1)
    nop
    addiu $t3, $t3, 1
    b     frame
    sw    $t3, 0x100($s1)

# CPU to VRAM copy of $a2 words of texels to (x,y) = $a0, (w,h) = $a1.
upload:
    move  $s7, $ra
    li    $t0, 0xA0000000
    jal   gp0_write
    nop
    move  $t0, $a0
    jal   gp0_write
    nop
    move  $t0, $a1
    jal   gp0_write
    nop
1:  jal   texel
    nop
    move  $s5, $v0
    jal   texel
    nop
    sll   $v0, $v0, 16
    or    $t0, $v0, $s5
    jal   gp0_write
    nop
    addiu $a2, $a2, -1
    bnez  $a2, 1b
    nop
    jr    $s7
    nop

# Next texel of the sequence in $v0: one in eight is 0x0000, one in eight 0x8000.
texel:
    li    $t1, 1103515245
    multu $s2, $t1
    mflo  $s2
    nop
    nop
    addiu $s2, $s2, 12345
    srl   $v0, $s2, 16
    srl   $t2, $v0, 12
    andi  $t2, $t2, 7
    bnez  $t2, 2f
    li    $t3, 1
    jr    $ra
    move  $v0, $zero
2:  bne   $t2, $t3, 3f
    nop
    jr    $ra
    li    $v0, 0x8000
3:  jr    $ra
    nop

    gp0_write_routine
