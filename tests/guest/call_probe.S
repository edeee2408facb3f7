# Calls the function at 0x80010100 through JALR from a call site below
# 0x80010080, once per pass of its loop, for ever; the function counts its
# calls in v0. The loop reads the controller port status too: its accesses
# bring the debug server's polls round often. VBlanks are acknowledged so
# frames go on.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    b     main
    nop
main:
    lui   $s0, 0x1F80
    gp1_display_320x240
    move  $v0, $zero
    la    $s1, counted_fn
loop:
    lhu   $t3, 0x1044($s0)       # JOY_STAT, read for the polls only
    lhu   $t3, 0x1044($s0)
    lhu   $t3, 0x1044($s0)
    lhu   $t3, 0x1044($s0)
    jalr  $s1                    # the call site
    nop
    lw    $t2, 0x1070($s0)
    nop
    andi  $t2, $t2, 1
    beqz  $t2, loop
    nop
    li    $t2, 0xFFFFFFFE        # acknowledge VBlank
    b     loop
    sw    $t2, 0x1070($s0)

    .org  0x100
counted_fn:
    jr    $ra
    addiu $v0, $v0, 1
