# Waits for VBlank interrupts: puts a jump to its own handler at the exception
# vector 0x80000080 (the handler counts VBlanks at 0x80000104 and acknowledges
# them), unmasks VBlank in I_MASK and SR, then sleeps in a loop on the count,
# moving a square each frame.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    lui   $s1, 0x8000
    sw    $zero, 0x100($s1)
    sw    $zero, 0x104($s1)

    install_vector

    gp1_display_320x240
    li    $t0, 0xE1000400
    sw    $t0, 0x1810($s0)
    li    $t0, 0xE3000000
    sw    $t0, 0x1810($s0)
    li    $t0, 0xE403BD3F
    sw    $t0, 0x1810($s0)
    li    $t0, 0xE5000000
    sw    $t0, 0x1810($s0)

    sw    $zero, 0x1070($s0)     # clear pending lines, unmask VBlank
    li    $t0, 1
    sw    $t0, 0x1074($s0)
    li    $t0, 0x00000401        # SR: IM2 and IEc, RAM exception vectors
    mtc0  $t0, $12
    nop

frame:
    lw    $t4, 0x104($s1)        # sleep until the handler counted a VBlank
1:  lw    $t5, 0x104($s1)
    nop
    beq   $t5, $t4, 1b
    nop
    lw    $t3, 0x100($s1)        # frames drawn += 1
    nop
    addiu $t3, $t3, 1
    sw    $t3, 0x100($s1)

    li    $t0, 0x02303000        # clear the strip, then an 8x8 square at x = 8 * (frame mod 32)
    sw    $t0, 0x1810($s0)
    li    $t0, 0x00400000
    sw    $t0, 0x1810($s0)
    li    $t0, 0x00100140
    sw    $t0, 0x1810($s0)
    andi  $t4, $t3, 31
    sll   $t4, $t4, 3
    li    $t0, 0x7000FFFF
    sw    $t0, 0x1810($s0)
    li    $t5, 0x00440000
    or    $t0, $t4, $t5
    b     frame
    sw    $t0, 0x1810($s0)

    handler_vector               # copied to 0x80000080

# Uses k0/k1 only.
handler:
    lui   $k0, 0x1F80
    lw    $k1, 0x1070($k0)
    nop
    andi  $k1, $k1, 1
    beqz  $k1, 2f
    nop
    lui   $k1, 0xFFFF
    ori   $k1, $k1, 0xFFFE
    sw    $k1, 0x1070($k0)       # acknowledge VBlank
    lui   $k0, 0x8000
    lw    $k1, 0x104($k0)
    nop
    addiu $k1, $k1, 1
    sw    $k1, 0x104($k0)
2:  mfc0  $k0, $14
    nop
    jr    $k0
    rfe
