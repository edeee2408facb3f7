# Passes one Shift-JIS string in a0 and another in a1 to a print routine,
# which copies the first to 0x80100000 and the second to 0x80100400, then
# returns to the caller. The routine starts a page of its own, so a caller
# that marks only the first page as code reaches it through a dispatch.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    addiu $sp, $sp, -16
    sw    $ra, 0($sp)
    la    $a0, first
    la    $a1, second
    jal   print2
    nop
    lw    $ra, 0($sp)
    nop
    jr    $ra
    addiu $sp, $sp, 16

    .balign 4096
print2:
    lui   $t0, 0x8010
    move  $t1, $a0
1:  lbu   $t2, 0($t1)
    addiu $t1, $t1, 1
    sb    $t2, 0($t0)
    bnez  $t2, 1b
    addiu $t0, $t0, 1
    lui   $t0, 0x8010
    ori   $t0, $t0, 0x400
    move  $t1, $a1
2:  lbu   $t2, 0($t1)
    addiu $t1, $t1, 1
    sb    $t2, 0($t0)
    bnez  $t2, 2b
    addiu $t0, $t0, 1
    jr    $ra
    nop

    .byte 0
first:      # hiragana a i u e
    .byte 0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4, 0x82, 0xA6, 0
second:     # katakana a i u
    .byte 0x83, 0x41, 0x83, 0x43, 0x83, 0x45, 0
