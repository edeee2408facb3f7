# Clears a 16,384-word ordering table through DMA channel 6 over and over,
# counting down a while between clears as a frame's other work would; prints
# once that it has begun.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    la    $a0, begun
    li    $t1, 0x3F              # printf
    jal   0xA0
    nop
    lui   $t0, 0x1F80
    lui   $t1, 0x0888
    ori   $t1, $t1, 0x8888
    sw    $t1, 0x10F0($t0)       # DPCR: every channel enabled
    lui   $t2, 0x801F
    ori   $t2, $t2, 0xFFFC       # the table's top slot
    li    $t3, 0x4000            # its length
    lui   $t4, 0x1100
    ori   $t4, $t4, 0x0002       # start, trigger, backwards
clear:
    sw    $t2, 0x10E0($t0)
    sw    $t3, 0x10E4($t0)
    sw    $t4, 0x10E8($t0)
    li    $t5, 50000
work:
    bnez  $t5, work
    addiu $t5, $t5, -1
    b     clear
    nop

begun:
    .asciz "dma_ot_clear: clearing\n"
