# A console line written one letter a frame on the expansion port, VBlank seen
# by polling I_STAT: at every frame boundary a line is half written.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s0, 0x1F80
    la    $s1, text
    move  $s2, $s1
frame:
    lw    $t0, 0x1070($s0)       # until VBlank is raised
    nop
    andi  $t0, $t0, 1
    beqz  $t0, frame
    nop
    li    $t0, 0xFFFFFFFE        # acknowledge it
    sw    $t0, 0x1070($s0)
    lbu   $t1, 0($s2)
    nop
    bnez  $t1, 1f
    nop
    move  $s2, $s1               # past the end: the line again
    lbu   $t1, 0($s2)
    nop
1:  sb    $t1, 0x2023($s0)
    b     frame
    addiu $s2, $s2, 1

text:
    .asciz "A SLOW LINE\n"
