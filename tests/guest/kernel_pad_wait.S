# Starts the pads with B 15h and, as programs do before their title, waits
# until the first VBlank has written the word (all ones before) and it says
# no button is held (its bits are held buttons); then draws its picture and
# idles.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8010          # pad word
    li    $t0, -1
    sw    $t0, 0($s1)
    li    $a0, 0x20000001
    move  $a1, $s1
    li    $t1, 0x15            # OutdatedPadInitAndStart(type, dest)
    jal   0xB0
    nop
1:  lw    $t0, 0($s1)
    nop
    bnez  $t0, 1b
    nop

    gp1_display_320x240
    li    $t0, 0xE1000400
    sw    $t0, 0x1810($s0)
    li    $t0, 0xE3000000
    sw    $t0, 0x1810($s0)
    li    $t0, 0xE403BD3F
    sw    $t0, 0x1810($s0)
    li    $t0, 0xE5000000
    sw    $t0, 0x1810($s0)
    li    $t0, 0x02402010        # background
    sw    $t0, 0x1810($s0)
    sw    $zero, 0x1810($s0)
    li    $t0, 0x00F00140
    sw    $t0, 0x1810($s0)
    li    $t0, 0x0230C0F0        # a block in the middle
    sw    $t0, 0x1810($s0)
    li    $t0, 0x00500060
    sw    $t0, 0x1810($s0)
    li    $t0, 0x00500080
    sw    $t0, 0x1810($s0)
3:  b     3b
    nop
