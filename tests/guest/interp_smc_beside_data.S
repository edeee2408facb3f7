# Data beside code: a loop stores into words right after the code on its own
# page, pass after pass; then a function on the same page is rewritten
# between calls while stores beside it go on, and each call runs the words
# written last. Returns through ra with a0 = 3 x 20000 and a1 = 5 x (1 + ...
# + 30).
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    move  $s0, $ra
    la    $s3, data
    li    $s2, 20000
loop:
    lw    $t0, 0($s3)
    addiu $s2, $s2, -1
    addiu $t0, $t0, 3
    bne   $s2, $zero, loop
    sw    $t0, 0($s3)            # beside the code

    la    $s4, func
    li    $s2, 30
loop2:
    lw    $t0, 4($s4)
    nop
    addiu $t0, $t0, 5
    sw    $t0, 4($s4)            # rewrites the function's delay slot
    sw    $s2, 4($s3)            # and a word beside the code
    jal   func
    nop
    addu  $a1, $a1, $v0
    addiu $s2, $s2, -1
    bne   $s2, $zero, loop2
    nop
    lw    $a0, 0($s3)
    move  $ra, $s0
    jr    $ra
    nop

func:
    jr    $ra
    addiu $v0, $zero, 0

data:
    .word 0, 0
