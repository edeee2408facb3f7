# Writes a known pattern over its own first eight bytes at 0x80010000 (run
# once, never again), then waits for VBlanks for ever. The wait reads the
# controller port status too: its accesses bring the debug server's polls
# round often, so a client's requests are answered quickly.
# Pattern bytes: a5 5a c3 3c 1e e1 f0 0f.
    .set noreorder
    .include "psx.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    b     main
    nop
main:
    lui   $s0, 0x1F80
    lui   $s1, 0x8001
    li    $t0, 0x3CC35AA5
    sw    $t0, 0($s1)
    li    $t0, 0x0FF0E11E
    sw    $t0, 4($s1)
    gp1_display_320x240
frame:
    lhu   $t3, 0x1044($s0)       # JOY_STAT, read for the polls only
    lhu   $t3, 0x1044($s0)
    lhu   $t3, 0x1044($s0)
    lhu   $t3, 0x1044($s0)
    lhu   $t3, 0x1044($s0)
    lhu   $t3, 0x1044($s0)
    lhu   $t3, 0x1044($s0)
    lhu   $t3, 0x1044($s0)
    lw    $t2, 0x1070($s0)
    nop
    andi  $t2, $t2, 1
    beqz  $t2, frame
    nop
    li    $t2, 0xFFFFFFFE        # acknowledge VBlank
    b     frame
    sw    $t2, 0x1070($s0)
