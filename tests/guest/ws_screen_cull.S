# A game's own right-edge screen test: objects at x = 340 and x = 300 are drawn
# when slti says x < 320. The first test is the configured cull site; the
# second, the same instruction elsewhere, is not. Results at 0x80100000:
# 0 site verdict for x = 340, 1 plain verdict for x = 340, 2 site verdict for
# x = 300, 3 objects drawn by the site's loop.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $s7, 0x8010
    li    $s0, 0
    la    $s1, objects
    li    $s2, 2
    move  $s3, $s7
loop:
    lh    $t0, 0($s1)
    slti  $t1, $t0, 320          # the configured site
    beq   $t1, $zero, culled
    nop
    addiu $s0, $s0, 1            # object drawn
culled:
    sw    $t1, 0($s3)            # x = 340 -> slot 0, x = 300 -> slot 2
    addiu $s3, $s3, 8
    addiu $s2, $s2, -1
    bne   $s2, $zero, loop
    addiu $s1, $s1, 2
    li    $t0, 340
    slti  $t3, $t0, 320          # same test, not a site
    sw    $t3, 4($s7)
    sw    $s0, 12($s7)
    jr    $ra
    nop

    .section .data
objects:
    .half 340, 300
