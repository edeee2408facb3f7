# COP0 moves: SR whole, Cause only bits 8-9, EPC, and RFE popping the mode stack.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s7, 0x8010
    li    $t0, 0x0000003C        # KUo/IEo/KUp/IEp set, current clear
    mtc0  $t0, $12
    nop
    mfc0  $t1, $12
    nop
    sw    $t1, 0($s7)
    li    $t0, 0xFFFFFFFF
    mtc0  $t0, $13               # only the software-interrupt bits stick
    nop
    mfc0  $t1, $13
    nop
    sw    $t1, 4($s7)
    mtc0  $zero, $13
    li    $t0, 0x12345678
    mtc0  $t0, $14
    nop
    mfc0  $t1, $14
    nop
    sw    $t1, 8($s7)
    rfe                          # SR 0x3C -> 0x3F
    mfc0  $t1, $12
    nop
    sw    $t1, 12($s7)
    mtc0  $zero, $12
    jr    $ra
    nop
